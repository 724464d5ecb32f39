#pragma once

// The typed query of a binout family: a BINOUT_DataType names the item, a BINOUT_Parameter the
// entity and selectors it concerns. What dst points to follows from the type's role:
//   *_NUM counts                                  int (32-bit, written to the first four bytes)
//   times, frequencies, histories, derived values std::vector<double>
//   id and number lists                           std::vector<unsigned int>
//   branch and component names                    BinoutStringArray
//   integer histories                             std::vector<int>
//   tprint MIN, MAX, NORM                         double

#include <cstdint>

// Every field is read only by the types that need it; zero the record and fill those.
struct BINOUT_Parameter {
    std::int32_t id;            // user id of the entity, matched by value
    std::int32_t ipt;           // integration point, from 1
    std::int32_t nqt;           // nqt entry, by value
    std::int32_t npl;           // layer, from 1
    std::int32_t freq_mode;     // mode, from 1
    std::int32_t interface_id;  // ncforc interface number
    std::int32_t rigidwall_id;  // node set of a rigid-wall transducer
    std::int32_t ihv;           // history variable number
    std::int32_t wall_no;       // rwforc wall number
    std::int32_t part_id;       // part id
    std::int32_t extra;         // species number, from 1; 0 the default entry
    std::int32_t column;        // state index, from 0
    std::int32_t id_kind;       // which id list, element class, sub-directory or data group
    std::int32_t data_sub;      // data sub-kind
};

// A fixed underlying type: a host may pass any int, and values outside 0-1292 are refused.
enum BINOUT_DataType : int {
#define RANGE(first, last, word)
#define X(value, name, role, component) BINOUT_##name = value,
#include <zqreader/binout_types.def>
#undef X
#undef RANGE
};
