// What the element-class items share: the class-count gate, one bounded read of a state block
// in the precision of the request, the picker's verdict as an exception, and the rule that says
// which shells have no record in a state's shell block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/lookup_helpers.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/record_picker.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

namespace zqextract {

// Where a class's element count of a mesh lives: the state record's copy in an adaptive
// family, the control word otherwise.
struct ClassCount {
    std::int32_t StateRecord::*field;
    int controlWord;
};
inline constexpr ClassCount kSolidCount{&StateRecord::numSolids, cw::NUM_SOLIDS};
inline constexpr ClassCount kTshellCount{&StateRecord::numTshells, cw::NUM_TSHELLS};
inline constexpr ClassCount kBeamCount{&StateRecord::numBeams, cw::NUM_BEAMS};
inline constexpr ClassCount kShellCount{&StateRecord::numShells, cw::NUM_SHELLS};
inline constexpr ClassCount kSphCount{&StateRecord::numSph, cw::NUM_SPH};

// Elements of the class in the mesh of geometry state g.
inline int ElementsOfMesh(const V7plotReaderImpRaw& r, int g, const ClassCount& k) {
    return RawAccess::Adaptive(r) ? RawAccess::State(r, g).*k.field : RawAccess::Cw(r, k.controlWord);
}

// The connectivity blocks of a mesh, in the order the geometry section holds them after the node
// coordinates (the user numbers lie between the shells and the particles).
enum class MeshBlock { Solids, ThickShells, Beams, Shells, Sph };

// Where a connectivity block of a mesh starts (4-byte-word view): past the node coordinates and
// every block before it.
inline std::int64_t ConnectivityStart(const StateRecord& mesh, MeshBlock block) {
    const std::int64_t before[] = {3LL * mesh.numNodes, 9LL * mesh.numSolids, 9LL * mesh.numTshells,
                                   6LL * mesh.numBeams, 5LL * mesh.numShells + mesh.userNumberWords};
    std::int64_t words = 0;
    for (int b = 0; b <= static_cast<int>(block); ++b) words += before[b];
    return mesh.geomDataStart + 4 * words;
}

// The count item of a class: its elements in the mesh of the request's geometry state.
template <class P, const ClassCount& K>
void MeshCountItem(const ItemCall& c) {
    PutInt<P>(c, ElementsOfMesh(c.reader, GeometryState(c.reader, c.param.ist), K));
}

// The count item of a class, asked with the caller's parameter; 0 is refused with `absent` (9).
int RequireElements(const ItemCall& c, int countType, const char* absent);

// The texts of one element state item and the parameters it reads.
struct ElementItem {
    ElementItem(std::string prefix, std::string absent, std::string missing, std::string notStored, bool readsIpt,
                bool readsIhv, std::string range = {})
        : prefix(std::move(prefix)),
          absent(std::move(absent)),
          missing(std::move(missing)),
          notStored(std::move(notStored)),
          readsIpt(readsIpt),
          readsIhv(readsIhv),
          range(std::move(range)) {}

    std::string prefix;     // the enumerator text the range messages start with
    std::string absent;     // the class has no element (code 9)
    std::string missing;    // ist, ipt or ihv not given (code 3)
    std::string notStored;  // the quantity is not in the records
    bool readsIpt;
    bool readsIhv;
    std::string range;  // the range message when it is not "<prefix>: ist exceeds range!"
};

// Missing parameters, then the range of ist, code 3. `ipt` is the
// value after any item rule that stands in for a missing one.
void CheckElementParams(const ItemCall& c, const ElementItem& m, int ipt);

// The state record a checked request reads; none where ist names no state (the item's own
// checks refuse it).
std::optional<StateRecord> RequestedState(const V7plotReaderImpRaw& r, int ist);

// The refusal of an item whose words the records hold (`held`) or not: its not-stored text.
inline Unstored Held(bool held, const std::string& text, int code = 8) {
    return held ? Unstored{} : Unstored{text, code};
}
inline Unstored Held(bool held, const ElementItem& m, int code = 8) { return Held(held, m.notStored, code); }

// The database kinds whose records of class `cls` (solids, thick shells, beams, shells) hold other
// quantities than the ordinary element results, which their own items read: a frequency family's real and imaginary halves, a fatigue
// family's fatigue values, a shell-contribution family's field-point words, an interface-force
// database's segment results in the shells, and a time-history database's records of its plotted
// elements alone. Refused only where `ist` names a state: the items'
// own checks refuse any other request first.
Unstored OtherQuantitiesInRecords(const V7plotReaderImpRaw& r, zqreader::ElementKind cls, int ist);

// Parameters that index into a record: beyond the stored points or variables they would name the
// words of another element (code 3).
void CheckIndex(const ElementItem& m, const char* what, long long value, long long limit);

// Turns a refused pick into an exception: the control words describe records that do not hold
// the requested words (code 6).
void CheckPick(PickStatus st);

// The extra connectivity of the mesh whose geometry state is g, from that mesh's own control
// words: the reader's members describe the last mesh read.
struct MeshExtras {
    bool tenNodeSolids = false;  // 2 words per solid open the extra block
    int shells8 = 0;             // 5-word midside records follow
};
MeshExtras ExtrasOf(const V7plotReaderImpRaw& r, int g);

// Control word 36 as a count of shell integration points.
int ShellIntegrationPoints(const V7plotReaderImpRaw& r);

// The kind (file type 31) whose shell records hold six words per acoustic field point, and whose
// control word 36 counts field points.
bool FieldPointShells(const V7plotReaderImpRaw& r);
// The integration-point groups of the shell records of state s: there the field-point words stand
// in the place of one point's stresses.
int ShellRecordPoints(const V7plotReaderImpRaw& r, const StateRecord& s);

// Shells of state `ist` whose record the shell block leaves out: material type 20, or a part
// that is a rigid body. Empty when there are none. Material numbers outside the material table
// count as not rigid. Worked out once per mesh and kept by the reader; the connectivity is read
// only when the family has a rigid material or body.
SkipList RigidShellSkips(const ItemCall& c, int ist);

// Words of a state block in the request's value type: `count` words at `pos` (4-byte-word view)
// of state ist, converted; a short read throws as ReadState does.
template <class T>
void ReadStateWords(V7plotReaderImpRaw& r, int ist, std::int64_t pos, T* out, std::int64_t count, const char* caller,
                    const char* array) {
    if constexpr (std::is_same<T, float>::value)
        ReadState(r, ist, pos, out, 4 * count, caller, array);
    else
        ReadStateDoubles(r, ist, pos, out, count, caller, array);
}

// Words of one state block. The pickers read it in pieces through the reader's reused buffer,
// each piece picked while it is in cache; used as plain words, it is read whole on first use.
template <class T>
class WordBlock final : public PieceReader<T> {
public:
    WordBlock(V7plotReaderImpRaw& r, int ist, std::int64_t pos, std::int64_t words, const char* caller,
              const char* array)
        : r_(&r), ist_(ist), pos_(pos), size_(words > 0 ? words : 0), caller_(caller), array_(array) {}
    WordBlock(WordBlock&&) = default;

    BlockSource<T> data() const { return {this}; }
    BlockKey Key() const override { return {r_, ist_, pos_, size_, sizeof(T)}; }
    std::size_t size() const { return static_cast<std::size_t>(size_); }
    const T* begin() const { return Whole(); }
    const T* end() const { return Whole() + size_; }

    // Pieces only where the whole block lies in one member: a block across members is read as one,
    // so that the read layer joins the members as it always has.
    bool Streams() const override {
        return !whole_ && size_ > 0 && RawAccess::BytesInMember(*r_, ist_, pos_, false) >= 4 * size_;
    }
    const T* Piece(long long first, long long words) const override {
        std::vector<char>& buf = RawAccess::PieceBuffer(*r_);
        const std::size_t need = static_cast<std::size_t>(words) * sizeof(T);
        if (buf.size() < need) {
            // Nothing of the last piece is kept: a larger buffer replaces it without copying its
            // bytes, sized for a full piece where it grows again, as the joined reads of a
            // scattered part's runs each ask a little more than the last.
            const std::size_t grown = buf.empty() ? need : std::max(need, std::min<std::size_t>(2 * buf.size(), kPieceBytes));
            std::vector<char>().swap(buf);
            buf.resize(grown);
        }
        T* out = reinterpret_cast<T*>(buf.data());
        ReadStateWords<T>(*r_, ist_, pos_ + 4 * first, out, words, caller_, array_);
        return out;
    }
    long long PieceWords() const override { return kPieceBytes / static_cast<long long>(sizeof(T)); }
    const T* Whole() const override {
        if (!whole_ && size_ > 0) {
            std::unique_ptr<T[]> words(new T[static_cast<std::size_t>(size_)]);
            ReadStateWords<T>(*r_, ist_, pos_, words.get(), size_, caller_, array_);
            whole_ = std::move(words);
        }
        return whole_.get();
    }

private:
    static constexpr long long kPieceBytes = 1 << 20;
    V7plotReaderImpRaw* r_;
    int ist_;
    std::int64_t pos_;
    std::int64_t size_;
    const char* caller_;
    const char* array_;
    mutable std::unique_ptr<T[]> whole_;
};

// The state block of `words` words at `wordOffset` of state ist, in the request's value type.
// Its size is checked against the family here; nothing is read until the item picks the words
// (ReadStateReals, item_support.h, reads at once into a buffer).
template <class P>
WordBlock<typename P::Real> LazyStateReals(V7plotReaderImpRaw& r, int ist, std::int64_t wordOffset, std::int64_t words,
                                           const char* caller, const char* array) {
    CheckBlockSize(r, words);
    const std::int64_t pos = RawAccess::State(r, ist).stateStart + 4 * wordOffset;
    return WordBlock<typename P::Real>(r, ist, pos, words, caller, array);
}

// Runs fill(T* out) over the answer's first n values, claimed before the first store; a buffer
// that is not aligned for T is filled through a temporary copy.
template <class T, class Fill>
void FillBuffer(const ItemCall& c, std::int64_t n, Fill fill) {
    char* buffer = c.Out(0, n > 0 ? n * static_cast<std::int64_t>(sizeof(T)) : 0);
    if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(T) == 0) {
        fill(reinterpret_cast<T*>(buffer));
        return;
    }
    std::vector<T> tmp(static_cast<std::size_t>(n));
    fill(tmp.data());
    std::memcpy(buffer, tmp.data(), tmp.size() * sizeof(T));
}

}  // namespace zqextract
