/*
 * Holds a node type's identifier as one unsigned int.
 */
#pragma once
// Identifier of a plug-in node type.
class MTypeId {
  public:
    MTypeId() = default;
    MTypeId(unsigned int id) : id_(id) {}
    // Shifts prefix up 8 bits and keeps only id's low byte, so (0x12, 0x345) gives 0x1245.
    MTypeId(unsigned int prefix, unsigned int id) : id_((prefix << 8) | (id & 0xff)) {}
    unsigned int id() const { return id_; }
    bool operator==(const MTypeId& o) const { return id_ == o.id_; }
    bool operator!=(const MTypeId& o) const { return id_ != o.id_; }

  private:
    unsigned int id_ = 0;
};
