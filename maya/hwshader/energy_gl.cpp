/*
 * Checks a float texture before upload, sets fixed-function OpenGL state for one draw as a
 * BindPlan asks, draws triangle batches in immediate mode, and undoes the state afterwards. A draw
 * uses usableImage to get an EnergyImage, then calls applyBind, drawTriangles and applyUnbind in
 * that order. applyBind pushes one server and one client attribute entry, and applyUnbind pops
 * them, so every applyBind needs exactly one applyUnbind. The texture object named by textureName
 * belongs to the caller and survives applyUnbind; each energy-texture bind replaces it. Problems
 * come back as message strings with a false result.
 */
#include "maya/hwshader/energy_gl.h"

#include <GL/gl.h>

#include <cstddef>

#include "engine/float_texture.h"

namespace kiv::hwshader {

bool usableImage(const KivFloatTexture* texture, EnergyImage& out, std::string& problem) {
    // Cleared first so a rejected image leaves out empty rather than holding an earlier image.
    out = EnergyImage{};
    if (texture == nullptr) {
        problem = "no image";
        return false;
    }
    if (texture->width == 0 || texture->height == 0) {
        problem = "the image has zero size (" + std::to_string(texture->width) + " x " +
                  std::to_string(texture->height) + ")";
        return false;
    }
    if (texture->data == nullptr) {
        problem = "the image holds no texels";
        return false;
    }
    if (texture->components != 3) {
        problem = "the image has " + std::to_string(texture->components) +
                  " components per texel, not 3";
        return false;
    }
    // Counted in size_t so a large image cannot overflow int; a 2 x 2 image needs 12 floats.
    const std::size_t needed = std::size_t{texture->width} * texture->height * 3;
    // An array the texture allocated itself has a known length; a shorter one would be read
    // past its end.
    if (texture->dataLength != 0 && texture->dataLength < needed) {
        problem = "the image holds " + std::to_string(texture->dataLength) + " floats, not " +
                  std::to_string(needed);
        return false;
    }
    out.width = texture->width;
    out.height = texture->height;
    out.rgb = texture->data;
    return true;
}

void applyBind(const BindPlan& plan, const EnergyImage* image, unsigned& textureName) {
    // applyUnbind undoes both pushes, client side first; every route below changes state only
    // after them.
    glPushAttrib(0xfffff);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnable(GL_BLEND);
    // Ordinary alpha blending, unless a route replaces it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    switch (plan.route) {
        case DrawRoute::HardwareTextureImage:
            // White with modulate leaves the texels of whatever texture is bound unchanged; this
            // route binds no texture itself.
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glEnable(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            break;
        case DrawRoute::FlatColor:
            // Destination colour times source, with nothing added: the drawn colour multiplies
            // what is already in the framebuffer, so 0.5 drawn over 0.5 gives 0.25.
            if (plan.multiplyBlend) glBlendFunc(GL_DST_COLOR, GL_ZERO);
            glColor4f(plan.color[0], plan.color[1], plan.color[2], plan.color[3]);
            break;
        case DrawRoute::EnergyTexture:
            if (plan.multiplyBlend) glBlendFunc(GL_DST_COLOR, GL_ZERO);
            glEnable(GL_TEXTURE_2D);
            if (plan.setPixelScales) {
                // The scales found in place are the view's exposure (1 unless the viewport
                // exposes its picture); the tone scale multiplies them, so both apply.
                GLfloat view[3] = {1.0f, 1.0f, 1.0f};
                glGetFloatv(GL_RED_SCALE, &view[0]);
                glGetFloatv(GL_GREEN_SCALE, &view[1]);
                glGetFloatv(GL_BLUE_SCALE, &view[2]);
                // These scales act while glTexImage2D below converts the floats, so the texture
                // stores tone-scaled values; the pop in applyUnbind brings the old scales back.
                glPixelTransferf(GL_RED_SCALE, plan.pixelScales[0] * view[0]);
                glPixelTransferf(GL_GREEN_SCALE, plan.pixelScales[1] * view[1]);
                glPixelTransferf(GL_BLUE_SCALE, plan.pixelScales[2] * view[2]);
            }
            // The previous object is deleted before a new one is made, so after each bind
            // textureName names a single, fresh object.
            if (textureName != 0) glDeleteTextures(1, &textureName);
            glGenTextures(1, &textureName);
            glBindTexture(GL_TEXTURE_2D, textureName);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            // Without an image the new texture object stays empty.
            if (image != nullptr && image->rgb != nullptr) {
                // Rows of the image are packed floats whatever unpacking the host has set; the
                // host's unpacking is put back right after the upload.
                glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
                glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
                // The internal format has three components; the float texels are converted, with
                // the pixel scales applied, at this call.
                glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_FLOAT,
                             image->rgb);
                glPopClientAttrib();
            }
            // Decal with an RGB texture replaces the fragment colour with the texel, so glColor
            // and lighting do not tint the energy image.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
            glBindTexture(GL_TEXTURE_2D, textureName);
            break;
    }
    // Texturing is enabled and lighting disabled on every route.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
}

void applyUnbind() {
    // Pops in the reverse order of applyBind's pushes; it must follow exactly one applyBind.
    glPopClientAttrib();
    glPopAttrib();
}

bool drawTriangles(const TriangleBatch& batch, std::string& problem) {
    problem.clear();
    // An empty or negative count draws nothing and is not a problem.
    if (batch.indexCount <= 0) return true;
    if (batch.indexArray == nullptr || batch.vertexArray == nullptr) {
        problem = "no index or vertex array";
        return false;
    }
    // This is only recorded: the leftover indices are dropped by the division below, and drawing
    // goes on. Example: 7 indices give 2 triangles and 1 leftover.
    if (batch.indexCount % 3 != 0) {
        problem = "the index count " + std::to_string(batch.indexCount) +
                  " is not a multiple of three; the last " + std::to_string(batch.indexCount % 3) +
                  " indices are not drawn";
    }
    int outOfRange = 0;
    const int triangles = batch.indexCount / 3;
    // A negative vertex count becomes 0, which puts every triangle out of range.
    const auto vertexCount = static_cast<unsigned>(batch.vertexCount < 0 ? 0 : batch.vertexCount);
    for (int t = 0; t < triangles; ++t) {
        const unsigned* corner = batch.indexArray + 3 * t;
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
            ++outOfRange;
            continue;
        }
        // Each triangle gets its own glBegin/glEnd, so a skipped triangle never leaves a primitive
        // half-specified.
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = corner[k];
            if (batch.texCoord != nullptr)
                glTexCoord2f(batch.texCoord[2 * v], 1.0f - batch.texCoord[2 * v + 1]);
            glVertex3f(batch.vertexArray[3 * v], batch.vertexArray[3 * v + 1],
                       batch.vertexArray[3 * v + 2]);
        }
        glEnd();
    }
    if (outOfRange > 0) {
        if (!problem.empty()) problem += "; ";
        problem += std::to_string(outOfRange) + " triangles name vertices beyond the " +
                   std::to_string(batch.vertexCount) + " given and are not drawn";
    }
    // A note about leftover indices alone is enough to return false.
    return problem.empty();
}

}  // namespace kiv::hwshader
