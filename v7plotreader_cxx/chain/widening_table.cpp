/*
 * Maps an integer type value to a rule and a field layout, and converts packed records whose
 * numbers are 32 bits wide into the same records with 64-bit numbers. WidenRowOf finds the table
 * row; the row's field string can then go to NarrowRecordBytes, which sizes one narrow record, and
 * to WidenRecords, which performs the conversion. The rule itself is only reported: no function
 * here branches on it. The table is constant and the functions keep no state between calls, so the
 * caller supplies both buffers and the record count.
 */
#include "v7plotreader_cxx/chain/widening_table.h"

#include <cstdint>
#include <cstring>

namespace zqchain {
namespace {

// Layout strings hold one letter per field, in memory order with no padding between fields. 'i' is
// a 32-bit integer that widens to 64 bits, 'f' a float that widens to double, and 's' and 't' are
// fixed blocks of 16 and 80 bytes that keep their size.
constexpr const char* kInt = "i";
constexpr const char* kReal = "f";
// Three floats: 12 bytes narrow, 24 bytes wide.
constexpr const char* kVector = "fff";
// Six floats: 24 bytes narrow, 48 bytes wide.
constexpr const char* kTensor = "ffffff";
// Built from 'f' alone, so despite its length it still takes the single-loop path in WidenRecords.
constexpr const char* kMotion = "ffffffffffffffffffffffff";
// Mixed layout: 4 + 16 = 20 bytes narrow but 8 + 16 = 24 wide. The 16-byte block therefore starts
// at offset 4 on input and at offset 8 on output.
constexpr const char* kVar = "is";
// The 80-byte block comes first, so the integer sits at offset 80 in both forms; a record grows
// from 84 to 88 bytes.
constexpr const char* kPartName = "ti";

using R = WidenRule;

// Sorted by value; ranges do not overlap. Values absent from the table are errors.
// 482, 497 and 506-508 write nothing or refuse on every domain: they pass through as asked.
// 502 writes a stored list that no count sizes: refused rather than answered empty or narrow.
const WidenRow kRows[] = {
    {0, 1, R::Forward, ""}, {2, 2, R::One, kInt}, {3, 4, R::Forward, ""}, {5, 5, R::Error, ""},
    {6, 26, R::Forward, ""}, {27, 27, R::One, kInt}, {28, 30, R::Forward, ""}, {31, 32, R::Error, ""},
    {33, 185, R::Forward, ""}, {186, 190, R::Error, ""}, {191, 191, R::One, kInt},
    {192, 192, R::Records, kReal}, {193, 194, R::One, kInt}, {195, 197, R::One, kReal},
    {198, 198, R::One, kVector}, {199, 199, R::One, kInt}, {200, 200, R::Records, kInt},
    {201, 201, R::One, kInt}, {202, 202, R::Forward, ""}, {203, 203, R::Records, kPartName},
    {204, 205, R::One, kReal}, {206, 206, R::One, kVector}, {207, 208, R::One, kReal},
    {209, 210, R::One, kInt}, {211, 211, R::One, kReal}, {212, 212, R::One, kVector},
    {213, 213, R::One, kInt}, {214, 214, R::Records, kVector}, {215, 215, R::Forward, ""},
    {216, 216, R::Records, kInt}, {217, 217, R::Records, kReal}, {218, 218, R::Error, ""},
    {219, 219, R::Records, kVector}, {220, 221, R::Records, kReal}, {222, 225, R::Records, kVector},
    {226, 226, R::Records, kReal}, {227, 227, R::Error, ""}, {228, 228, R::Records, kVector},
    {229, 229, R::Error, ""}, {230, 231, R::Records, kVector}, {232, 234, R::Forward, ""},
    {235, 237, R::One, kInt}, {238, 238, R::Records, "iiiiiiiiiii"}, {239, 239, R::Records, kInt},
    {240, 240, R::Records, kTensor}, {241, 247, R::Records, kReal}, {248, 248, R::Records, kTensor},
    {249, 254, R::Records, kReal}, {255, 256, R::Records, kTensor}, {257, 257, R::Records, kReal},
    {258, 260, R::One, kInt}, {261, 261, R::Records, kVector}, {262, 262, R::One, kInt},
    {263, 263, R::Records, "iiiiiiiiiiiii"}, {264, 264, R::One, kInt},
    {265, 265, R::Records, "iiiiiiiiiiiiiiiiiiii"}, {266, 269, R::Records, kTensor},
    {270, 271, R::One, kInt}, {272, 272, R::Records, "iiiiiiiiiii"}, {273, 273, R::Records, kInt},
    {274, 274, R::Records, kTensor}, {275, 281, R::Records, kReal}, {282, 282, R::Records, kTensor},
    {283, 289, R::Records, kReal}, {290, 292, R::One, kInt}, {293, 293, R::Records, kVector},
    {294, 297, R::Records, kTensor}, {298, 299, R::One, kInt}, {300, 300, R::Records, "iiiiii"},
    {301, 301, R::Records, kInt}, {302, 313, R::Records, kReal}, {314, 314, R::Error, ""},
    {315, 317, R::One, kInt}, {318, 318, R::Records, kVector}, {319, 320, R::One, kInt},
    {321, 321, R::Records, "iiiiiiiii"}, {322, 322, R::Records, kInt}, {323, 323, R::Records, kTensor},
    {324, 330, R::Records, kReal}, {331, 331, R::Records, kTensor}, {332, 337, R::Records, kReal},
    {338, 339, R::Records, kTensor}, {340, 343, R::Records, kReal}, {344, 344, R::One, kInt},
    {345, 353, R::Records, kReal}, {354, 355, R::One, kInt}, {356, 356, R::Records, kVector},
    {357, 360, R::Records, kTensor}, {361, 361, R::Forward, ""}, {362, 366, R::Records, kReal},
    {367, 369, R::One, kInt}, {370, 370, R::Records, "ii"}, {371, 372, R::Records, kReal},
    {373, 373, R::Records, kTensor}, {374, 376, R::Records, kReal}, {377, 377, R::Records, kInt},
    {378, 379, R::Records, kTensor}, {380, 391, R::Records, kReal}, {392, 392, R::One, kInt},
    {393, 393, R::Forward, ""}, {394, 399, R::One, kInt}, {400, 400, R::Records, kVar},
    {401, 401, R::One, kInt}, {402, 402, R::Records, kVar}, {403, 403, R::One, kInt},
    {404, 404, R::Records, kVar}, {405, 405, R::One, kInt}, {406, 406, R::Records, kVar},
    {407, 407, R::Records, "iifff"}, {408, 408, R::ByName, ""}, {409, 409, R::Forward, ""},
    {410, 412, R::One, kInt}, {413, 413, R::Records, kVar}, {414, 414, R::Records, kInt},
    {415, 415, R::One, kInt}, {416, 416, R::Records, kVar}, {417, 417, R::ByName, ""},
    {418, 418, R::One, kInt}, {419, 419, R::Records, kVar}, {420, 420, R::ByName, ""},
    {421, 424, R::One, kInt}, {425, 425, R::Records, kInt}, {426, 426, R::Records, kVector},
    {427, 427, R::Records, kInt}, {428, 428, R::One, kInt}, {429, 429, R::Records, "iiii"},
    {430, 430, R::Records, kReal}, {431, 433, R::One, kInt}, {434, 436, R::Records, kInt},
    {437, 437, R::Records, kMotion}, {438, 438, R::Forward, ""}, {439, 440, R::One, kInt},
    {441, 445, R::Forward, ""}, {446, 447, R::One, kInt}, {448, 449, R::Records, kInt},
    {450, 450, R::Forward, ""}, {451, 451, R::One, kInt}, {452, 452, R::Records, kInt},
    {453, 453, R::One, kInt}, {454, 454, R::Records, kInt}, {455, 455, R::Records, kVector},
    {456, 456, R::One, kInt}, {457, 457, R::Records, kInt}, {458, 458, R::Forward, ""},
    {459, 459, R::Error, ""}, {460, 461, R::Forward, ""}, {462, 462, R::Records, "iiiiiiiiiii"},
    {463, 463, R::Records, "iiiiiiiii"}, {464, 464, R::Records, "iiiiii"}, {465, 465, R::One, kInt},
    {466, 466, R::Records, kInt}, {467, 470, R::Forward, ""}, {471, 471, R::One, kInt},
    {472, 472, R::Domain, ""}, {473, 473, R::One, kInt}, {474, 474, R::Records, kInt},
    {475, 475, R::One, kInt}, {476, 476, R::Records, "iiiiiiiiiii"}, {477, 477, R::Records, "iiiiiiiii"},
    {478, 478, R::Records, "iiiiii"}, {479, 479, R::One, kInt}, {480, 480, R::Records, kVector},
    {481, 481, R::One, kInt}, {482, 482, R::Forward, ""}, {483, 488, R::One, kInt},
    {489, 489, R::Records, "iiiii"}, {490, 490, R::Records, "iiiiiiiii"}, {491, 491, R::Records, "iii"},
    {492, 492, R::Records, "iiiii"}, {493, 493, R::Records, "iiiiii"}, {494, 494, R::Records, "iiiiiii"},
    {495, 495, R::Records, "iiiiiiiii"}, {496, 496, R::One, kInt}, {497, 497, R::Forward, ""},
    {498, 498, R::Records, "iiii"}, {499, 500, R::Records, "iiiii"}, {501, 501, R::One, kInt},
    {502, 502, R::Error, ""}, {503, 505, R::One, kInt}, {506, 508, R::Forward, ""},
    {509, 509, R::One, kInt}, {510, 513, R::Records, kInt}, {514, 515, R::One, kInt},
    {516, 518, R::Records, kReal}, {519, 519, R::Records, kVector}, {520, 554, R::Records, kReal},
    {555, 556, R::Records, kVector}, {557, 557, R::Forward, ""}, {558, 563, R::Records, kVector},
    {564, 576, R::Records, kTensor}, {577, 581, R::Error, ""}, {582, 582, R::One, kInt},
    {583, 583, R::Records, kReal}, {584, 584, R::One, kInt}, {585, 585, R::Records, kVector},
    {586, 586, R::Records, kInt}, {587, 589, R::Records, kVector}, {590, 592, R::Forward, ""},
    {593, 593, R::One, kInt}, {594, 594, R::Records, "iiiiiiiii"}, {595, 595, R::Records, kInt},
    {596, 600, R::Error, ""}, {601, 604, R::Records, kReal}, {605, 608, R::Records, kVector},
    {609, 613, R::Records, kReal}, {614, 614, R::Count64, ""}, {615, 615, R::Records, kReal},
    {616, 616, R::One, kInt}, {617, 617, R::Records, kReal}, {618, 618, R::One, kInt},
    {619, 619, R::Records, kVector}, {620, 620, R::Records, kInt}, {621, 623, R::Records, kVector},
    {624, 626, R::Forward, ""}, {627, 627, R::One, kInt}, {628, 628, R::Records, "iiiiiiiii"},
    {629, 629, R::Records, kInt}, {630, 637, R::Records, kReal}, {638, 685, R::Error, ""},
    {686, 686, R::One, kInt}, {687, 687, R::Records, kReal}, {688, 690, R::Records, kVector},
    {691, 693, R::Forward, ""}, {694, 694, R::Records, kTensor}, {695, 695, R::Records, kReal},
    {696, 697, R::Records, kTensor}, {698, 698, R::Records, kReal}, {699, 699, R::Records, kTensor},
    {700, 710, R::Records, kReal}, {711, 711, R::Records, kTensor}, {712, 712, R::Records, kReal},
    {713, 713, R::Records, kTensor}, {714, 718, R::Records, kReal}, {719, 719, R::Error, ""},
    {720, 724, R::Records, kReal}, {725, 725, R::Error, ""}, {726, 730, R::Records, kReal},
    {731, 731, R::Error, ""}, {732, 736, R::Records, kReal}, {737, 737, R::Error, ""},
    {738, 743, R::Records, kReal}, {744, 744, R::One, kInt}, {745, 745, R::Records, kInt},
    {746, 748, R::Records, kReal}, {749, 749, R::One, kInt}, {750, 752, R::Records, kVector},
    {753, 755, R::Forward, ""}, {756, 765, R::Records, kReal}, {766, 766, R::One, kInt},
    {767, 767, R::Records, kInt}, {768, 770, R::Records, kReal}, {771, 772, R::One, kInt},
    {773, 773, R::Records, kInt}, {774, 781, R::Records, kReal}, {782, 782, R::One, kInt},
    {783, 783, R::Records, kReal}, {784, 786, R::One, kReal}, {787, 787, R::One, kVector},
    {788, 788, R::One, kInt}, {789, 789, R::Records, kInt}, {790, 790, R::One, kInt},
    {791, 791, R::Forward, ""}, {792, 792, R::Records, kPartName}, {793, 794, R::One, kReal},
    {795, 795, R::One, kVector}, {796, 797, R::One, kReal}, {798, 799, R::One, kInt},
    {800, 800, R::Records, kInt}, {801, 801, R::Records, kVector}, {802, 802, R::One, kInt},
    {803, 803, R::Records, kInt}, {804, 804, R::Records, kReal}, {805, 807, R::Records, kVector},
    {808, 808, R::One, kInt}, {809, 809, R::Records, "iiiiiiiiiii"}, {810, 810, R::Records, kInt},
    {811, 811, R::One, kInt}, {812, 812, R::Records, kInt}, {813, 813, R::Records, kTensor},
    {814, 815, R::Records, kReal}, {816, 816, R::Records, kTensor}, {817, 817, R::One, kInt},
    {818, 818, R::Records, "iiiiiiiii"}, {819, 819, R::Records, kInt}, {820, 820, R::One, kInt},
    {821, 821, R::Records, kInt}, {822, 822, R::Records, kTensor}, {823, 824, R::Records, kReal},
    {825, 825, R::Records, kTensor}, {826, 833, R::Records, kReal}, {834, 834, R::One, kInt},
    {835, 835, R::Records, "iiiiii"}, {836, 836, R::Records, kInt}, {837, 837, R::One, kInt},
    {838, 838, R::Records, kInt}, {839, 849, R::Records, kReal}, {850, 850, R::Forward, ""},
    {851, 851, R::Control, ""}, {852, 852, R::One, kInt}, {853, 853, R::Records, kInt},
    {854, 855, R::One, kInt}, {856, 856, R::Error, ""}, {857, 857, R::One, kInt},
    {858, 858, R::Records, kInt}, {859, 859, R::One, kInt}, {860, 860, R::Records, kReal},
    {861, 861, R::Count64, ""}, {862, 862, R::Records, kReal}, {863, 863, R::Count64, ""},
    {864, 864, R::Records, kReal}, {865, 865, R::Count64, ""}, {866, 866, R::Records, kReal},
    {867, 867, R::Count64, ""}, {868, 868, R::Records, kReal}, {869, 869, R::Count64, ""},
    {870, 870, R::Records, kReal}, {871, 871, R::Count64, ""}, {872, 872, R::Records, kReal},
    {873, 873, R::One, kInt}, {874, 874, R::Records, kInt}, {875, 875, R::One, kInt},
    {876, 876, R::Records, kInt}, {877, 877, R::One, kInt}, {878, 878, R::Records, kInt},
    {879, 879, R::One, kInt}, {880, 880, R::Records, kInt}, {881, 881, R::One, kInt},
    {882, 882, R::Records, kReal}, {883, 883, R::One, kInt}, {884, 884, R::Records, kInt},
    {885, 885, R::One, kInt}, {886, 886, R::CpmState, ""}, {887, 887, R::One, kInt},
    {888, 888, R::CpmGeom, ""}, {889, 889, R::One, kInt}, {890, 890, R::Records, kInt},
    {891, 891, R::One, kInt}, {892, 892, R::Records, kInt}, {893, 893, R::UserCount, ""},
    {894, 894, R::UserData, ""}, {895, 895, R::One, kInt}, {896, 896, R::Records, kInt},
    {897, 897, R::Forward, ""}, {898, 899, R::One, kInt}, {900, 900, R::Records, kInt},
    {901, 901, R::Forward, ""},
};

// Shared answer for every type that no row covers. Its 0..0 range is only filler and does not
// describe the type that was asked for, so a caller has to look at the rule.
const WidenRow kError{0, 0, R::Error, ""};

// Size of one field in either form. The wide flag matters only for numeric letters, because the
// 's' and 't' blocks are the same size on both sides. Any letter other than those two counts as a
// number, so a new block letter needs its own case here.
int FieldBytes(char f, bool wide) {
  switch (f) {
    case 's': return 16;
    case 't': return 80;
    default: return wide ? 8 : 4;
  }
}

}  // namespace

// Binary search for the first row whose last value is not below type, followed by a check that the
// row really contains it. Type 504 skips {502, 502} and stops at {503, 505}. The reference
// returned points at static constant data, so it stays valid and must not be freed.
const WidenRow& WidenRowOf(int type) {
  // Half-open range [lo, hi): rows before lo end below type, and rows from hi onward end at or
  // above it. This holds only while kRows stays sorted and free of overlaps, so a new row must go
  // in its numeric place.
  std::size_t lo = 0, hi = sizeof kRows / sizeof kRows[0];
  while (lo < hi) {
    // mid is always below hi, so either branch shrinks the range and the loop ends with lo equal
    // to hi.
    const std::size_t mid = (lo + hi) / 2;
    if (kRows[mid].last < type)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The bounds test has to come first: for a type past the final row, such as 902, lo equals the
  // row count and kRows[lo] must not be read. The first <= type test catches values below the row
  // found, for example -1, which lands on row 0, and would also catch a gap between rows.
  if (lo < sizeof kRows / sizeof kRows[0] && kRows[lo].first <= type && type <= kRows[lo].last) return kRows[lo];
  return kError;
}

// Bytes that one record takes on the narrow side, the same stride WidenRecords advances its source
// by. "iifff" gives 5 * 4 = 20 and "ti" gives 80 + 4 = 84; an empty layout gives 0. The pointer
// must be a null-terminated string, not null.
int NarrowRecordBytes(const char* fields) {
  int n = 0;
  for (const char* f = fields; *f; ++f) n += FieldBytes(*f, false);
  return n;
}

namespace {
// Records of one numeric kind only: one tight loop over all their values.
template <class From, class To> void WidenAll(const void* in, void* out, long long values) {
  // Byte pointers with memcpy let both buffers have any alignment and avoid reading them through
  // an unrelated type. The buffers must not overlap: writing the first 8-byte output over its own
  // input would destroy the second 4-byte value before it was read.
  const auto* src = static_cast<const unsigned char*>(in);
  auto* dst = static_cast<unsigned char*>(out);
  for (long long i = 0; i < values; ++i) {
    From v;
    std::memcpy(&v, src + sizeof(From) * i, sizeof(From));
    // Both conversions used here, float to double and int32 to int64, keep the value exactly,
    // including the sign of negative integers.
    const To w = static_cast<To>(v);
    std::memcpy(dst + sizeof(To) * i, &w, sizeof(To));
  }
}
}  // namespace

// Converts n packed records from in to out. The caller must provide n narrow records to read and
// room for n wide ones, since nothing here checks sizes. A zero or negative n writes nothing.
void WidenRecords(const char* fields, const void* in, void* out, long long n) {
  // k is the number of fields in a record, which equals its number of values when every field is
  // numeric.
  const std::size_t k = std::strlen(fields);
  // strspn equals k only when every letter is 'f', so record boundaries no longer matter and the
  // data is one run of n * k values. "fff" with n = 2 converts 6 values, reading 24 bytes and
  // writing 48. The k > 0 test keeps an empty layout from matching, as its span would also be 0.
  // Casting k keeps the product signed; otherwise n would be converted to unsigned.
  if (k > 0 && std::strspn(fields, "f") == k) return WidenAll<float, double>(in, out, n * static_cast<long long>(k));
  if (k > 0 && std::strspn(fields, "i") == k)
    return WidenAll<std::int32_t, std::int64_t>(in, out, n * static_cast<long long>(k));
  // Mixed layouts are walked field by field. The two cursors carry on from one record to the next
  // and move by different amounts, so every case must advance both by exactly what it read and
  // wrote.
  const auto* src = static_cast<const unsigned char*>(in);
  auto* dst = static_cast<unsigned char*>(out);
  for (long long r = 0; r < n; ++r) {
    for (const char* f = fields; *f; ++f) {
      switch (*f) {
        case 'i': {
          std::int32_t v;
          std::memcpy(&v, src, 4);
          // Widening through a signed type extends the sign, so -1 stays -1 rather than becoming
          // 4294967295.
          const std::int64_t w = v;
          std::memcpy(dst, &w, 8);
          src += 4;
          dst += 8;
          break;
        }
        case 'f': {
          float v;
          std::memcpy(&v, src, 4);
          const double w = v;
          std::memcpy(dst, &w, 8);
          src += 4;
          dst += 8;
          break;
        }
        // Blocks are copied byte for byte and both cursors move by the same amount. A letter with
        // no case of its own would also land here and be copied as 4 bytes without widening, so a
        // new numeric letter needs a case above.
        default: {
          const int b = FieldBytes(*f, false);
          std::memcpy(dst, src, static_cast<std::size_t>(b));
          src += b;
          dst += b;
          break;
        }
      }
    }
  }
}

}  // namespace zqchain
