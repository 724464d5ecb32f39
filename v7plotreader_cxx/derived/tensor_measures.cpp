// Von Mises, signed von Mises, principal and Tresca values of the stored stress and strain
// tensors, one float per element of a class.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/deviator_roots.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/derived/recorded_read.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/core/von_mises.h"

namespace {

// How the tensors are read and which routine reduces them.
enum class Rule {
    VonMises,         // whole-model tensors with the part cleared, count from the tool
    StressPrincipal,  // closed-form deviator roots
    StrainPrincipal,  // through PrincipalStrains
    ParticleStrain,   // deviator roots in double
    StrainTresca,     // through SymmetricEigenvalues
};

// Which value of the rule is written.
enum class Pick { Plain, Signed, First, Second, Third, Tresca, Equivalent };

struct MeasureRow {
    int type;
    Rule rule;
    Pick pick;
    V7P_DataType count;
    V7P_DataType input;
};

struct ElementClassInputs {
    V7P_DataType count, stress, strain;
};

const ElementClassInputs kSolid{V7P_NUM_SOLID, V7P_SOLID_STRESS, V7P_SOLID_STRAIN};
const ElementClassInputs kTshell{V7P_NUM_TSHELL, V7P_TSHELL_STRESS, V7P_TSHELL_STRAIN};
const ElementClassInputs kShell{V7P_NUM_SHELL, V7P_SHELL_STRESS, V7P_SHELL_STRAIN};
const ElementClassInputs kSph{V7P_NUM_SPH, V7P_SPH_STRESS, V7P_SPH_STRAIN};

// Solids, thick shells and shells share one order of measures from their von Mises stress on.
void AddElementClass(std::vector<MeasureRow>& rows, int first, const ElementClassInputs& c) {
    const auto add = [&](int offset, Rule rule, Pick pick, bool strain) {
        rows.push_back({first + offset, rule, pick, c.count, strain ? c.strain : c.stress});
    };
    add(0, Rule::VonMises, Pick::Plain, false);
    add(1, Rule::VonMises, Pick::Signed, false);
    add(2, Rule::StressPrincipal, Pick::First, false);
    add(3, Rule::StressPrincipal, Pick::Second, false);
    add(4, Rule::StressPrincipal, Pick::Third, false);
    add(5, Rule::StressPrincipal, Pick::Tresca, false);
    add(8, Rule::StrainPrincipal, Pick::Equivalent, true);
    add(9, Rule::VonMises, Pick::Signed, true);
    add(10, Rule::StrainPrincipal, Pick::First, true);
    add(11, Rule::StrainPrincipal, Pick::Second, true);
    add(12, Rule::StrainPrincipal, Pick::Third, true);
    add(13, Rule::StrainTresca, Pick::Tresca, true);
}

const std::vector<MeasureRow>& MeasureRows() {
    static const std::vector<MeasureRow> rows = [] {
        std::vector<MeasureRow> r;
        AddElementClass(r, V7P_SOLID_VON_MISES_STRESS, kSolid);
        AddElementClass(r, V7P_TSHELL_VON_MISES_STRESS, kTshell);
        AddElementClass(r, V7P_SHELL_VON_MISES_STRESS, kShell);
        r.push_back({V7P_SPH_VON_MISES_STRESS, Rule::VonMises, Pick::Plain, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_SIGNED_VON_MISES_STRESS, Rule::VonMises, Pick::Signed, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_VON_MISES_STRAIN, Rule::ParticleStrain, Pick::Equivalent, kSph.count, kSph.strain});
        r.push_back({V7P_SPH_SIGNED_VON_MISES_STRAIN, Rule::VonMises, Pick::Signed, kSph.count, kSph.strain});
        r.push_back({V7P_SPH_1ST_PRINCIPAL_STRESS, Rule::StressPrincipal, Pick::First, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_2ND_PRINCIPAL_STRESS, Rule::StressPrincipal, Pick::Second, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_3RD_PRINCIPAL_STRESS, Rule::StressPrincipal, Pick::Third, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_TRESCA_STRESS, Rule::StressPrincipal, Pick::Tresca, kSph.count, kSph.stress});
        r.push_back({V7P_SPH_MAX_PRINCIPAL_STRAIN, Rule::ParticleStrain, Pick::First, kSph.count, kSph.strain});
        r.push_back({V7P_SPH_2ND_PRINCIPAL_STRAIN, Rule::ParticleStrain, Pick::Second, kSph.count, kSph.strain});
        r.push_back({V7P_SPH_MIN_PRINCIPAL_STRAIN, Rule::ParticleStrain, Pick::Third, kSph.count, kSph.strain});
        // Time-history records: counted by the tool, no class count of their own.
        r.push_back({V7T_SOLID_VON_MISES_STRESS_HISTORY, Rule::VonMises, Pick::Plain, V7T_NUM_STATES,
                     V7T_SOLID_STRESS_HISTORY});
        r.push_back({V7T_SHELL_VON_MISES_STRESS_HISTORY, Rule::VonMises, Pick::Plain, V7T_NUM_STATES,
                     V7T_SHELL_STRESS_HISTORY});
        return r;
    }();
    return rows;
}

// Largest, middle and smallest deviator roots for J > 0, with the angle constants as kept.
void DeviatorRoots(double j, double d, double s[3]) { zqderived::DeviatorRoots(j, d, 4.188790407, 2.094395303, s); }

double PickOf(Pick pick, const double principal[3], float equivalent) {
    switch (pick) {
    case Pick::First: return principal[0];
    case Pick::Second: return principal[1];
    case Pick::Third: return principal[2];
    case Pick::Tresca: return (principal[0] - principal[2]) / 2;
    default: return equivalent;
    }
}

float StressMeasure(const float* t, Pick pick) {
    const float pf = -(t[0] + t[1] + t[2]) / 3;
    const double p = pf;
    const double sx = float(t[0] + pf), sy = float(t[1] + pf), sz = float(t[2] + pf);
    const zqderived::DeviatorInvariants inv = zqderived::InvariantsOf(sx, sy, sz, t[3], t[4], t[5]);
    const double j = std::fabs(inv.j2), d = inv.d;
    double principal[3];
    if (j < 1e-20) {
        float e[3];
        V7plotReaderProcessedData::SymmetricEigenvalues(t, e);
        principal[0] = e[2], principal[1] = e[1], principal[2] = e[0];
    } else {
        DeviatorRoots(j, d, principal);
        for (double& v : principal) v -= p;
    }
    return static_cast<float>(PickOf(pick, principal, 0.0f));
}

float ParticleStrainMeasure(const float* t, Pick pick) {
    const double p = -(double(t[0]) + t[1] + t[2]) / 3;
    const zqderived::DeviatorInvariants inv = zqderived::InvariantsOf(t[0] + p, t[1] + p, t[2] + p, t[3], t[4], t[5]);
    const double j = std::fabs(inv.j2), d = inv.d;
    const float equivalent = static_cast<float>(std::sqrt(j * 4 / 3));
    double principal[3] = {0, 0, 0};
    if (j >= 1e-20) DeviatorRoots(j, d, principal);
    for (double& v : principal) v -= p;
    return static_cast<float>(PickOf(pick, principal, equivalent));
}

float StrainMeasure(const float* t, Pick pick) {
    // The equivalent strain needs the deviator's second invariant alone, not its roots (an arc
    // cosine and three cosines a tensor, most of a reduced export's time).
    if (pick == Pick::Equivalent) {
        float s[3];
        double mean = 0;
        return zqderived::EquivalentStrain(zqderived::StrainDeviator(t, s, mean).j2);
    }
    float copy[6];
    std::copy(t, t + 6, copy);
    double principal[3];
    float equivalent = 0;
    V7plotReaderProcessedData::PrincipalStrains(copy, principal[0], principal[1], principal[2], equivalent);
    return static_cast<float>(PickOf(pick, principal, equivalent));
}

float StrainTresca(const float* t) {
    float e[3];
    V7plotReaderProcessedData::SymmetricEigenvalues(t, e);
    return (e[2] - e[0]) / 2;
}

// The von Mises value of one tensor, signed by its trace when asked. The vector form below performs
// the same operations as zqreader::VonMises in the same order, so that both give the same value
// bit for bit.
float VonMises(const float* x, bool signedValue) {
    const float q = zqreader::VonMises(x);
    return signedValue && x[0] + x[1] + x[2] < 0 ? -q : q;
}

// The von Mises values of n tensors into out (unaligned bytes), four tensors to a vector register
// where there are such registers. Tensor i starts `stride` words after tensor i - 1: 6 for packed
// tensors, the record width for tensors read where a block holds them.
void VonMisesBlock(const float* t, long long stride, long long n, bool signedValue, char* out) {
    long long i = 0;
#if defined(__SSE2__)
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 signOf = signedValue ? sign : zero;  // the sign bit, when it is kept
    for (; i + 4 <= n; i += 4) {
        // Four tensors, turned into one register per component: words 0-3 of each transposed,
        // words 4 and 5 gathered in pairs.
        const float* x = t + stride * i;
        __m128 c0 = _mm_loadu_ps(x), c1 = _mm_loadu_ps(x + stride);
        __m128 c2 = _mm_loadu_ps(x + 2 * stride), c3 = _mm_loadu_ps(x + 3 * stride);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        const __m128 h01 = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + 4))),
                                           _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + stride + 4))));
        const __m128 h23 =
            _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + 2 * stride + 4))),
                            _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + 3 * stride + 4))));
        const __m128 c4 = _mm_movelh_ps(h01, h23);
        const __m128 c5 = _mm_movehl_ps(h23, h01);

        const __m128 trace = _mm_add_ps(_mm_add_ps(c0, c1), c2);
        const __m128 p = _mm_div_ps(_mm_xor_ps(trace, sign), three);
        const __m128 sx = _mm_add_ps(c0, p), sy = _mm_add_ps(c1, p), sz = _mm_add_ps(c2, p);
        __m128 j = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c3, c3), _mm_mul_ps(c4, c4)), _mm_mul_ps(c5, c5));
        j = _mm_sub_ps(j, _mm_mul_ps(sx, sy));
        j = _mm_sub_ps(j, _mm_mul_ps(sy, sz));
        j = _mm_sub_ps(j, _mm_mul_ps(sx, sz));
        const __m128 q = _mm_sqrt_ps(_mm_mul_ps(three, _mm_andnot_ps(sign, j)));
        const __m128 negative = _mm_and_ps(_mm_cmplt_ps(trace, zero), signOf);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), _mm_xor_ps(q, negative));
    }
#endif
    for (; i < n; ++i) {
        const float v = VonMises(t + stride * i, signedValue);
        std::memcpy(out + 4 * i, &v, 4);
    }
}

// The equivalent strains of n tensors into out (unaligned bytes), tensor i `stride` words after
// tensor i - 1, each as StrainMeasure gives it: two tensors to a vector register where there are
// such registers, in the same operations in the same order, so that both give the same value bit
// for bit (a reduced export ranks every strain by it, and its divisions and square roots one
// tensor at a time were most of that ranking's time).
void EquivalentStrainBlock(const float* t, long long stride, long long n, char* out) {
    long long i = 0;
#if defined(__SSE2__)
    const __m128d three = _mm_set1_pd(3.0), four = _mm_set1_pd(4.0), sign = _mm_set1_pd(-0.0);
    for (; i + 2 <= n; i += 2) {
        const float* a = t + stride * i;
        const float* b = a + stride;
        // Word k of both tensors, in double.
        const auto pair = [&](int k) { return _mm_cvtps_pd(_mm_setr_ps(a[k], b[k], 0.0f, 0.0f)); };
        // The diagonal less its mean, kept to float.
        const auto deviator = [](__m128d x, __m128d mean) { return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x, mean))); };
        const __m128d x = pair(0), y = pair(1), z = pair(2), xy = pair(3), yz = pair(4), zx = pair(5);
        const __m128d mean = _mm_div_pd(_mm_add_pd(_mm_add_pd(x, y), z), three);
        const __m128d sx = deviator(x, mean), sy = deviator(y, mean), sz = deviator(z, mean);
        __m128d j2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(xy, xy), _mm_mul_pd(yz, yz)), _mm_mul_pd(zx, zx));
        j2 = _mm_sub_pd(j2, _mm_mul_pd(sx, sy));
        j2 = _mm_sub_pd(j2, _mm_mul_pd(sy, sz));
        j2 = _mm_sub_pd(j2, _mm_mul_pd(sx, sz));
        const __m128d q = _mm_sqrt_pd(_mm_div_pd(_mm_mul_pd(four, _mm_andnot_pd(sign, j2)), three));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), _mm_castps_si128(_mm_cvtpd_ps(q)));
    }
#endif
    for (; i < n; ++i) {
        float s[3];
        double mean = 0;
        const float v = zqderived::EquivalentStrain(zqderived::StrainDeviator(t + stride * i, s, mean).j2);
        std::memcpy(out + 4 * i, &v, 4);
    }
}

float Measure(const MeasureRow& row, const float* t) {
    switch (row.rule) {
    case Rule::VonMises: break;  // whole blocks at a time, VonMisesBlock
    case Rule::StressPrincipal: return StressMeasure(t, row.pick);
    case Rule::StrainPrincipal: return StrainMeasure(t, row.pick);
    case Rule::ParticleStrain: return ParticleStrainMeasure(t, row.pick);
    case Rule::StrainTresca: return StrainTresca(t);
    }
    return 0.0f;
}

}  // namespace

bool V7plotReaderProcessedData::TensorMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                              const zqreader::ElementSelection* selection,
                                              zqreader::PieceSink* answer, const zqreader::BlockPass* pass) {
    const auto& rows = MeasureRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const MeasureRow& r) { return r.type == type; });
    if (row == rows.end()) return false;
    V7P_Parameter ask(param);
    long long n = 0;
    long long room = 0;
    if (row->rule == Rule::VonMises) {
        // The filters in front pick the part's records out of the whole-model answer.
        ask.ipart = -1;
        ask.ipart_user = -1;
        ask.ipart_set.clear();
        n = GetDataLength(type, ask);
        room = n;
        if (row->count != V7T_NUM_STATES) room = std::max<long long>(n, AskInnerInt(row->count, ask));
    } else {
        n = room = AskInnerInt(row->count, ask);
    }
    // A class the state's mesh lacks has no tensors to measure: the measure is refused as they are
    // (code 9 for an absent class, with their text), never answered as an empty list beside their
    // refusal.
    if (room <= 0 && row->count != V7T_NUM_STATES) {
        float none[6] = {};
        inner_->GetData(row->input, reinterpret_cast<char*>(none), ask, false);
    }
    // Nothing to measure where the file holds none of the tensors (the length is 0 then).
    if (n <= 0 || !zqreader::HoldsAnything(*inner_, type, ask)) return true;
    // Six stored words a record: a damaged count is refused before the scratch is sized by it.
    inner_->CheckStoredList(room * 6);
    const size_t words = static_cast<size_t>(room) * 6;
    // The measures of `count` tensors, `stride` words apart from t on, into out.
    const auto measure = [&](const float* t, long long stride, long long count, char* out) {
        if (row->rule == Rule::VonMises) return VonMisesBlock(t, stride, count, row->pick == Pick::Signed, out);
        if (row->rule == Rule::StrainPrincipal && row->pick == Pick::Equivalent)
            return EquivalentStrainBlock(t, stride, count, out);
        for (long long e = 0; e < count; ++e) {
            const float v = Measure(*row, t + stride * e);
            std::memcpy(out + 4 * e, &v, 4);
        }
    };
    // Tensors [first, first + count), `stride` words apart from t on, answered in buf.
    const auto compute = [&](const float* t, long long stride, long long first, long long count) {
        count = std::min(count, n - first);
        if (count <= 0) return;
        measure(t, stride, count, zqcommon::Claim(buf, 4 * first, 4 * count));
    };
    // The whole model's tensors as the caller holds them from the same pass (an export that read
    // the state's block once): measured where they are, the block not read again.
    const bool part = selection != nullptr && selection->elements == room;
    if (!part && pass != nullptr)
        if (const void* held = pass->HeldAnswer(row->input, ask, words * sizeof(float))) {
            compute(static_cast<const float*>(held), 6, 0, n);
            return true;
        }
    // Never filled: a part's request zeroes its runs, the whole model's read settles what it did not
    // write, so that a part's first measure touches the pages of its own tensors alone.
    if (tensorScratchWords_ < words) {
        tensorScratch_.reset();
        tensorScratch_.reset(new float[words]);
        tensorScratchWords_ = words;
    }
    float* const tensors = tensorScratch_.get();
    if (part) {
        // A part's request: the pick reads the tensors of its runs alone (or every tensor, where it
        // reads the block whole), and only the runs are measured, each where the pick read it:
        // straight into the run's place in the consumer's room where the part filter brings one
        // for this answer, else into buf. No tensor is copied, nothing of the class's size touched.
        const bool toAnswer = answer != nullptr && n == room && answer->elementBytes() == 4 &&
                              answer->bytes() == 4 * static_cast<size_t>(room);
        long long selected = 0;
        for (const auto& run : selection->runs) selected += std::min(run.second, room - 1) - run.first + 1;
        zqreader::Request request(ask);
        request.selection = selection;
        zqreader::RecordPieces pieces(room, 6 * sizeof(float),
                                      [&](const char* t, size_t strideBytes, long long first, long long count) {
                                          const auto* x = reinterpret_cast<const float*>(t);
                                          const auto stride = static_cast<long long>(strideBytes / sizeof(float));
                                          if (!toAnswer) return compute(x, stride, first, count);
                                          measure(x, stride, count, static_cast<char*>(answer->Place(first, count)));
                                          answer->Done(first, count);
                                      });
        pieces.UseRoom(tensorPiece_);
        pieces.TakeInPlace(sizeof(float));
        request.sink = &pieces;
        zqderived::RecordedRead read(tensors, words * sizeof(float));
        read([&] { inner_->GetData(row->input, reinterpret_cast<char*>(tensors), request); });
        pieces.Rethrow();
        // Handed over whole; or in part to the part filter's consumer, which asks again.
        if (pieces.covered() == selected || (pieces.Taken() && toAnswer)) return true;
        if (pieces.Taken()) {
            // Some runs measured, the others picked into the scratch: asked again, picked alone.
            for (const auto& run : selection->runs)
                std::fill(tensors + 6 * run.first, tensors + 6 * (run.second + 1), 0.0f);
            request.sink = nullptr;
            inner_->GetData(row->input, reinterpret_cast<char*>(tensors), request);
        } else {
            // What the pick did not write reads as zeros, as in the whole-model read.
            for (const auto& run : selection->runs)
                read.ZeroUnwritten(static_cast<size_t>(run.first) * 6 * sizeof(float),
                                   static_cast<size_t>(run.second + 1) * 6 * sizeof(float));
        }
        for (const auto& run : selection->runs)
            compute(tensors + 6 * run.first, 6, run.first, run.second - run.first + 1);
        return true;
    }
    zqderived::RecordedRead read(tensors, words * sizeof(float));
    // Each run of tensors is measured while it is in cache, where the block piece holds it or in a
    // reused piece.
    zqreader::RecordPieces sink(room, 6 * sizeof(float),
                                [&](const char* t, size_t strideBytes, long long first, long long count) {
                                    compute(reinterpret_cast<const float*>(t),
                                            static_cast<long long>(strideBytes / sizeof(float)), first, count);
                                });
    sink.UseRoom(tensorPiece_);
    sink.TakeInPlace(sizeof(float));
    zqreader::Request request(ask);
    request.sink = &sink;
    read([&] { inner_->GetData(row->input, reinterpret_cast<char*>(tensors), request); });
    sink.Rethrow();
    if (sink.covered() == room) return true;
    read.ZeroUnwritten();
    compute(tensors, 6, 0, n);
    return true;
}
