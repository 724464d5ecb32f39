#pragma once

// The request record and the result records. Hosts compile against these layouts: field order,
// widths and record sizes are part of the library's interface.

#include <vector>

// How the front class reports failures of the reader chain.
enum V7P_MessageType : int {
    V7P_MESSAGE_NONE = 0,
    V7P_MESSAGE_NORMAL = 1,
    V7P_MESSAGE_VERBOSE = 2,
};

// One request. -1 in an integer field means "not given"; ist starts at the first state.
struct V7P_Parameter {
    int ist = 0;
    int ipt = -1;
    int ipart = -1;
    int ipart_user = -1;
    int i_rigid_wall = -1;
    int ides = -1;
    int ihv = -1;
    int index_multisolver = -1;
    int id_var_multisolver = -1;
    int iuser = -1;
    int ifieldpoint = -1;
    int ireserved0 = 0;
    int id_fluid_group = -1;
    // Borrowed; an empty text (by content, not by address) means no name.
    const char* var_name = "";
    int icomp = -1;
    std::vector<int> ipart_set;
    int isurface = -1;
    int i_rigid_body = -1;
    int idmin = -1;
    int idmax = -1;
    int index_var_inf = -1;
    int ireserved3 = -1;

    V7P_Parameter() = default;
    V7P_Parameter(const V7P_Parameter&) = default;
    V7P_Parameter& operator=(const V7P_Parameter&) = default;
    // A move leaves the source's integers and name but always an empty part set.
    V7P_Parameter(V7P_Parameter&& other) noexcept {
        CopyScalars(other);
        ipart_set.swap(other.ipart_set);
    }
    V7P_Parameter& operator=(V7P_Parameter&& other) noexcept {
        if (this != &other) {
            std::vector<int> set;
            set.swap(other.ipart_set);
            CopyScalars(other);
            ipart_set.swap(set);
        }
        return *this;
    }
    ~V7P_Parameter() = default;

    bool HasVarName() const { return var_name != nullptr && var_name[0] != '\0'; }

private:
    // Everything but the part set.
    void CopyScalars(const V7P_Parameter& o) {
        ist = o.ist;
        ipt = o.ipt;
        ipart = o.ipart;
        ipart_user = o.ipart_user;
        i_rigid_wall = o.i_rigid_wall;
        ides = o.ides;
        ihv = o.ihv;
        index_multisolver = o.index_multisolver;
        id_var_multisolver = o.id_var_multisolver;
        iuser = o.iuser;
        ifieldpoint = o.ifieldpoint;
        ireserved0 = o.ireserved0;
        id_fluid_group = o.id_fluid_group;
        var_name = o.var_name;
        icomp = o.icomp;
        isurface = o.isurface;
        i_rigid_body = o.i_rigid_body;
        idmin = o.idmin;
        idmax = o.idmax;
        index_var_inf = o.index_var_inf;
        ireserved3 = o.ireserved3;
    }
};

// Result records: plain, laid back to back in a buffer without gaps.

struct V7P_Vector {
    float components[3];
    float GetX() const { return components[0]; }
    float GetY() const { return components[1]; }
    float GetZ() const { return components[2]; }
};

struct V7P_VectorDouble {
    double components[3];
};

// xx, yy, zz, xy, yz, zx
struct V7P_Tensor {
    float components[6];
    float GetXX() const { return components[0]; }
    float GetYY() const { return components[1]; }
    float GetZZ() const { return components[2]; }
    float GetXY() const { return components[3]; }
    float GetYZ() const { return components[4]; }
    float GetZX() const { return components[5]; }
};

// Slots 0-7 corner nodes, 8-9 the extra nodes of a ten-node tetrahedron (0 when absent).
struct V7P_Solid {
    int nodes[10];
    int mat;
    int GetNode(int i) const { return nodes[i]; }
    int GetMat() const { return mat; }
};

struct V7P_Tshell {
    int nodes[10];
    int mat;
    int GetNode(int i) const { return nodes[i]; }
    int GetMat() const { return mat; }
};

// Slots 0-3 corner nodes, 4-7 mid-side nodes of an eight-node shell (0 when absent).
struct V7P_Shell {
    int nodes[8];
    int mat;
    int GetNode(int i) const { return nodes[i]; }
    int GetMat() const { return mat; }
};

struct V7P_Beam {
    int nodes[2];
    int third_node;
    int extra[2];
    int mat;
    int GetNode(int i) const { return nodes[i]; }
    int GetMat() const { return mat; }
};

struct V7P_Sph {
    int node;
    int mat;
    int GetNode() const { return node; }
    int GetMat() const { return mat; }
};

struct V7P_VAR {
    int type;
    char name[16];
};

struct V7P_DES {
    int node;
    int mat;
    float radius;
    float mass;
    float inertia;
};

struct V7P_SegmentOfRoadSurf {
    int nodes[4];
};

struct V7P_RBodyMotion {
    float position[3];
    float rotation[9];
    float velocity[3];
    float angular_velocity[3];
    float acceleration[3];
    float angular_acceleration[3];
};

struct V7P_RBodyMotionDouble {
    double position[3];
    double rotation[9];
    double velocity[3];
    double angular_velocity[3];
    double acceleration[3];
    double angular_acceleration[3];
};

// One variable of an ISPG state directory.
struct V7DAT_DATA {
    char name[512];
    int type;
    long long length;
};
