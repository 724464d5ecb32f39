// The part tree, the user-number section as stored, the fringe labels of an interface-force
// database and the ISPG companion family beside the plot family.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_path.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/user_numbers.h"
#include "v7plotreader_cxx/core/written_size.h"

namespace zqextract {
namespace {

using RA = RawAccess;

template <class P>
void NumPartTreeVars(const ItemCall& c) {
    PutInt<P>(c, 3);
}

// Only a family that announces the closing block (extra control word 77) has a part tree; in any
// other the words at its place belong to something else, or to no file at all.
bool HasPartTree(const ItemCall& c) { return RA::Extra(c.reader, cw::extra::PART_TREE_SIZE) != 0; }

template <class P>
void PartTreeVars(const ItemCall& c) {
    if (!HasPartTree(c)) {
        c.Zero(0, 3 * P::kBytes);
        return;
    }
    ReadGeom(c.reader, 0, RA::PartTreeAddress(c.reader), c.buffer, 3 * P::kBytes, "ReadGeomNode", "");
}

// The count is held to the words the file has at the part tree before a caller sizes a buffer
// by it.
template <class P>
std::int64_t PartTreeDataWords(const ItemCall& c) {
    if (!HasPartTree(c)) return 0;
    typename P::Int h[3] = {0, 0, 0};
    Nested(c.reader, V7P_PART_TREE_VARS_LIST, h, c.param);
    // 8-byte words can hold any value: keep the sum in range before forming it.
    for (int i : {0, 2})
        if (h[i] < -INT32_MAX || h[i] > INT32_MAX) Fail("V7P_NUM_PART_TREE_DATA: part tree exceeds the file!", 6);
    const std::int64_t d =
        std::int64_t(RA::Extra(c.reader, cw::extra::PART_TREE_SIZE)) * 86 + std::int64_t(h[0]) + std::int64_t(h[2]);
    const std::int64_t room = (GeomReadableEnd(c.reader, 0) - RA::PartTreeAddress(c.reader) - 12) / 4;
    if (d < 0 || d > room || d > INT32_MAX) Fail("V7P_NUM_PART_TREE_DATA: part tree exceeds the file!", 6);
    return d;
}

template <class P>
void NumPartTreeData(const ItemCall& c) {
    PutInt<P>(c, static_cast<std::int32_t>(PartTreeDataWords<P>(c)));
}

template <class P>
void PartTreeData(const ItemCall& c) {
    const std::int64_t d = PartTreeDataWords<P>(c);
    if (d <= 0) return;
    ReadGeom(c.reader, 0, RA::PartTreeAddress(c.reader) + 12, c.buffer, P::kBytes * d, "ReadGeomNode", "");
}

// Where the user-number section of geometry state g starts and the header length its word 0
// selects. A mesh without the section (control word 39 is 0) holds no header: whatever lies at
// its place belongs to another section, so every item of it is refused as not stored.
struct SectionHead {
    std::int64_t start = 0;
    int words = 0;
    std::int64_t h0 = 0;  // header word 0 as stored, in the reader's width
    int headerLength = 0;
};

template <class P>
SectionHead ReadSectionHead(const ItemCall& c, int g) {
    SectionHead s;
    s.words = UserNumberWords(c.reader, g);
    if (s.words <= 0) Fail("No ids in database!", 8);
    s.start = UserNumberStart(c.reader, g);
    typename P::Int h0 = 0;
    ReadGeom(c.reader, g, s.start, &h0, P::kBytes, "ReadSortArray", "NSORT-1");
    s.h0 = h0;
    s.headerLength = UserHeaderLength(s.h0, s.words);
    return s;
}

// The whole section of the mesh of the request, as stored.
struct WholeSection {
    int g = 0;
    SectionHead head;
    std::int64_t restBytes = 0;
    std::int64_t idBytes = 0;
};

template <class P>
WholeSection LocateSection(const ItemCall& c) {
    WholeSection s;
    if (RA::Adaptive(c.reader)) {
        if (c.param.ist < 0) Fail("adaptive needs ist!", 3);
        CheckIstRange(c.reader, c.param.ist, "ist exceeds range!");
        s.g = c.param.ist;
    }
    s.head = ReadSectionHead<P>(c, s.g);
    s.restBytes = std::int64_t(P::kBytes) * (s.head.headerLength - 1);
    const int ft = RA::Cw(c.reader, cw::FILE_TYPE);
    const std::int64_t ids = std::int64_t(s.head.words) - s.head.headerLength;
    // Every id is one word of an 8-byte family.
    s.idBytes = ids * ((P::kBytes == 4 && ft >= 1001 && ft <= 9999) ? 8 : P::kBytes);
    return s;
}

template <class P>
void NumUserNumberAll(const ItemCall& c) {
    const WholeSection s = LocateSection<P>(c);
    const std::int64_t bytes = P::kBytes + s.restBytes + s.idBytes;
    c.Put(0, &bytes, 8);
}

template <class P>
void UserNumberAll(const ItemCall& c) {
    const WholeSection s = LocateSection<P>(c);
    const typename P::Int h0 = static_cast<typename P::Int>(s.head.h0);
    // The rest follows the first word: read at its offset of the answer, never through a place
    // inside it.
    zqcommon::Reserve(c.buffer, 0, P::kBytes + s.restBytes + s.idBytes);
    c.Put(0, &h0, P::kBytes);
    const std::int64_t rest = s.restBytes + s.idBytes;
    if (rest > 0)
        zqcommon::Read(c.buffer, P::kBytes, rest, [&](char* at) {
            return RA::ReadGeom(c.reader, s.g, s.head.start + 4, at, rest, "ReadSortArray", "NSORT-2");
        });
}

template <class P>
void NumUserControl(const ItemCall& c) {
    PutInt<P>(c, ReadSectionHead<P>(c, 0).headerLength);
}

template <class P>
void UserControl(const ItemCall& c) {
    const std::int32_t m = NestedInt(c.reader, V7P_NUM_USER_NUMBER_CONTROL, c.param);
    ReadGeom(c.reader, 0, UserNumberStart(c.reader, 0), c.buffer, P::kBytes * std::int64_t(m), "ReadSortArray",
             "NSORT-1");
}

template <class P>
void FringeLabels(const ItemCall& c) {
    const V7plotReaderImpRaw& r = c.reader;
    const int n = RA::NumFringeLabels(r);
    switch (c.type) {
    case INF_HAS_FRINGE_LABEL: return AnswerFlag(c, RA::HasFringeLabels(r));
    case INF_NUM_FRINGE_LABEL: return PutInt<P>(c, n);
    case INF_NUM_FRINGE_LABEL_8CHARACTERS: return PutInt<P>(c, RA::FringeLabelLength(r));
    case INF_FRINGE_LABEL_TYPE_LIST:
        if (n > 0) PutInts<P>(c.buffer, RA::FringeLabelTypes(r), std::size_t(n));
        return;
    default:
        if (n > 0 && RA::FringeLabelLength(r) > 0)
            c.Put(0, RA::FringeLabelTexts(r), std::size_t(n) * RA::FringeLabelLength(r));
        return;
    }
}

using zqreader::kCompanionPathChars;

// The companion's path, when one exists and fits the caller's 512-unit field with its
// terminator. A reader opened with a wide path answers in wide characters (wchar_t here).
bool Companion(const ItemCall& c, std::string& path, bool& wide) {
    wide = RA::Path(c.reader).empty();
    std::string base = RA::Path(c.reader);
    if (wide) {
        const auto utf8 = zqplatform::WideToUtf8(RA::WidePath(c.reader));
        if (!utf8) return false;
        base = *utf8;
    }
    if (base.empty()) return false;
    if (!FindCompanionFamily(base, "v7ispg", path)) return false;
    const std::size_t units = wide ? zqplatform::Utf8ToWide(path).size() : path.size();
    return units < kCompanionPathChars;
}

template <class P>
void HasCompanion(const ItemCall& c) {
    std::string path;
    bool wide = false;
    AnswerFlag(c, Companion(c, path, wide));
}

template <class P>
void CompanionName(const ItemCall& c) {
    std::string path;
    bool wide = false;
    if (!c.buffer || !Companion(c, path, wide)) return;
    if (!wide) return PutText(c, path.data(), path.size(), kCompanionPathChars);
    const std::wstring units = zqplatform::Utf8ToWide(path);
    PutText(c, units.data(), sizeof(wchar_t) * units.size(), sizeof(wchar_t) * kCompanionPathChars);
}

}  // namespace

template <class P>
void RegisterPartTreeItems(ItemTable& t) {
    t.Set(V7P_NUM_PART_TREE_VARS_LIST, &NumPartTreeVars<P>);
    t.Set(V7P_PART_TREE_VARS_LIST, &PartTreeVars<P>);
    t.Set(V7P_NUM_PART_TREE_DATA, &NumPartTreeData<P>);
    t.Set(V7P_PART_TREE_DATA, &PartTreeData<P>);
    t.Set(V7P_NUM_USER_NUMBER_ALL_DATA, &NumUserNumberAll<P>);
    t.Set(V7P_USER_NUMBER_ALL_DATA, &UserNumberAll<P>);
    t.Set(V7P_NUM_USER_NUMBER_CONTROL, &NumUserControl<P>);
    t.Set(V7P_USER_NUMBER_CONTROL, &UserControl<P>);
    t.SetRange(INF_HAS_FRINGE_LABEL, INF_FRINGE_LABEL_LIST, &FringeLabels<P>);
    t.Set(V7P_HAS_V7ISPG, &HasCompanion<P>);
    t.Set(V7P_V7ISPG_FILE_NAME, &CompanionName<P>);
}

template void RegisterPartTreeItems<SinglePrecision>(ItemTable&);
template void RegisterPartTreeItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
