/*
 * Checks value types of the Maya API that need no scene: string splitting, matrix decomposition,
 * quaternions and time units, each against numbers worked out by hand. The transforms follow the
 * row-vector convention, in which points multiply from the left and the translation sits in the
 * last row.
 */
#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>

#include <gtest/gtest.h>
#include <cmath>

TEST(MStringSplit, DropsEmptyPiecesLikeTheHost)
{
    MStringArray parts;
    // The doubled ';' and the trailing ';' would give empty pieces, and these are dropped, leaving
    // two.
    MString("irradiance=1;;other=2;").split(';', parts);
    ASSERT_EQ(parts.length(), 2u);
    EXPECT_EQ(parts[0], "irradiance=1");
    MStringArray kv;
    parts[0].split('=', kv);
    EXPECT_EQ(kv[1].asInt(), 1);
}

TEST(MTransformationMatrix, SplitsAMatrixIntoTranslationRotationAndScale)
{
    MMatrix m = MEulerRotation(0.3, -0.7, 1.1).asMatrix();
    double s[3] = {2, 3, 4};
    MTransformationMatrix scaled;
    scaled.setScale(s, MSpace::kTransform);
    // In row-vector order the scale applies before the rotation, and the last row then takes the
    // translation (5,-6,7).
    m = scaled.asScaleMatrix() * m;
    m[3][0] = 5;
    m[3][1] = -6;
    m[3][2] = 7;
    MTransformationMatrix tm(m);
    EXPECT_TRUE(tm.asMatrix().isEquivalent(m, 1e-9));
    double back[3];
    tm.getScale(back, MSpace::kPostTransform);
    EXPECT_NEAR(back[0], 2, 1e-9);
    EXPECT_NEAR(back[2], 4, 1e-9);
    EXPECT_EQ(tm.getTranslation(MSpace::kPostTransform), MVector(5, -6, 7));
    // Row vectors: a point is carried by the rotation then moved by the last row.
    MPoint p = MPoint(1, 0, 0) * m;
    // A vector times a matrix ignores the translation row, so adding the translation back must
    // give the same point as p.
    MPoint q = MPoint(MVector(1, 0, 0) * tm.asMatrix()) + MVector(5, -6, 7);
    EXPECT_NEAR(p.distanceTo(q), 0.0, 1e-9);
    EXPECT_TRUE((m * m.inverse()).isEquivalent(MMatrix::identity, 1e-9));
}

TEST(MQuaternion, GivesAxisAndAngleAndNoneForTheIdentity)
{
    MVector axis;
    double angle = 1;
    // The identity has no rotation axis, so the call returns false and sets the angle to 0.
    EXPECT_FALSE(MQuaternion().getAxisAngle(axis, angle));
    EXPECT_EQ(angle, 0.0);
    MQuaternion q(M_PI / 2, MVector(0, 0, 1));
    EXPECT_TRUE(q.getAxisAngle(axis, angle));
    EXPECT_NEAR(angle, M_PI / 2, 1e-12);
    EXPECT_NEAR(axis.z, 1.0, 1e-12);
    // A quarter turn about z carries x to y (row vectors).
    MVector v = MVector(1, 0, 0) * q.asMatrix();
    EXPECT_NEAR(v.y, 1.0, 1e-12);
}

TEST(MTime, ConvertsBetweenFilmAndNtscFrames)
{
    // 24 film frames make one second, which is 30 NTSC frames; 1.5 s at 24 frames per second is
    // 36.
    EXPECT_DOUBLE_EQ(MTime(24, MTime::kFilm).as(MTime::kNTSCFrame), 30.0);
    EXPECT_DOUBLE_EQ(MTime(1.5, MTime::kSeconds).as(MTime::kFilm), 36.0);
}
