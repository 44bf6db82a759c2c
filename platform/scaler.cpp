// scaler.cpp - the logical screen scaled onto the display: bilinear or
// nearest neighbour, edges padded. Each display column and row has its
// entry in a table made once per layout (the logical column or row it reads
// and a weight), so a display pixel comes out the same whatever part of the
// display is computed around it.
//
// The smooth filter is separable and exact in integers: a logical row is
// filtered across once for all the display rows that read it (p * 128 +
// (q - p) * w, 15 bits a channel), then two such rows are blended down,
// (a * (128 - v) + b * v) >> 14. The positions and 7-bit weights are those
// of pixman's bilinear filter with 16.16 fixed-point coordinates, which the
// first scaler used: the pixels are the same, bit for bit.
#include "scaler.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define MARVIDO_SCALER_X86 1
#include <immintrin.h>
#else
#define MARVIDO_SCALER_X86 0
#endif

namespace {

constexpr int kWeightOne = 128;  // 7-bit weights
constexpr int kBlendShift = 14;  // two weights' bits
// Passes of at least this many display pixels (more than a core's second
// level cache holds) are written with streaming stores: see streamedRow.
constexpr int64_t kStreamPixels = 131072;

// A double in 16.16 fixed point, cut toward zero (pixman_double_to_fixed).
int64_t toFixed(double d) {
    double v = std::clamp(d * 65536.0, -2147483647.0, 2147483647.0);
    return int64_t(int32_t(v));
}

// One direction of the layout: `logical` pixels shown as `shown` display
// pixels from display coordinate `offset` on.
struct Axis {
    int logical, offset, shown;
    bool copy, nearest;
};

// The logical position (16.16) that display coordinate d samples: its
// centre mapped back, then less `bias`. The mapping and its rounding are
// those of a pixman transform of the display's pixel centres.
int64_t sampleAt(const Axis& a, int d, int64_t bias) {
    double k = double(a.logical) / double(a.shown);
    int64_t unit = toFixed(k), origin = toFixed(-a.offset * k);
    return unit * d + origin + ((unit * 0x8000 + 0x8000) >> 16) - bias;
}

// The logical coordinate display coordinate d (within the picture) reads
// first, and the weight of the one after it. At the edges the pair is
// moved inside with a weight of 0 or 128, so that both pixels always exist
// (for two or more logical pixels) and the edge pixel is repeated.
void sample(const Axis& a, int d, int* first, int* weight) {
    *weight = 0;
    if (a.copy) {
        *first = d - a.offset;
        return;
    }
    if (a.nearest) {
        // A centre on a boundary takes the pixel before it.
        int64_t v = sampleAt(a, d, 1) >> 16;
        *first = int(std::clamp<int64_t>(v, 0, a.logical - 1));
        return;
    }
    int64_t v = sampleAt(a, d, 0x8000), at = v >> 16;
    if (a.logical < 2 || at < 0) {
        *first = 0;
    } else if (at >= a.logical - 1) {
        *first = a.logical - 2;
        *weight = kWeightOne;
    } else {
        *first = int(at);
        *weight = int((v >> 9) & (kWeightOne - 1));
    }
}

// The reach of each logical coordinate c from the display coordinates that
// read it with a weight above 0: begin[c] is the first display coordinate
// reading c or one after it, end[c] one past the last reading one before c.
void fillReach(const Axis& a, const int* first, const int* weight, int* begin, int* end) {
    auto lowest = [&](int d) { return weight[d] < kWeightOne ? first[d] : first[d] + 1; };
    auto highest = [&](int d) { return weight[d] > 0 ? first[d] + 1 : first[d]; };
    int d = 0;
    for (int c = 0; c <= a.logical; ++c) {
        while (d < a.shown && highest(d) < c) ++d;
        begin[c] = a.offset + d;
    }
    d = 0;
    for (int c = 0; c <= a.logical; ++c) {
        while (d < a.shown && lowest(d) < c) ++d;
        end[c] = a.offset + d;
    }
}

bool fits(const Scaler* s, const Surface& logical, const Surface& display) {
    return s->memory && logical.width == s->logicalWidth && logical.height == s->logicalHeight &&
           display.width == s->displayWidth && display.height == s->displayHeight;
}

// ---- Rows, portable ---------------------------------------------------------------

// Logical row `row` filtered across for the display columns of table
// entries [i0, i1): four 15-bit channels a column.
void filterPortable(const Scaler* s, const uint32_t* row, int i0, int i1, uint16_t* out) {
    int last = s->logicalWidth - 1;
    for (int i = i0; i < i1; ++i, out += 4) {
        uint32_t p = row[s->sourceColumn[i]], q = row[std::min(s->sourceColumn[i] + 1, last)];
        int w = int(s->columnWeight[i] & 0xFFFF);
        for (int c = 0; c < 4; ++c) {
            int pc = int(p >> (8 * c)) & 0xFF, qc = int(q >> (8 * c)) & 0xFF;
            out[c] = uint16_t(pc * kWeightOne + (qc - pc) * w);
        }
    }
}

// Two filtered rows blended down with the lower one's weight w.
void blendPortable(const uint16_t* top, const uint16_t* bottom, int n, int w, uint32_t* out) {
    for (int k = 0; k < n; ++k, top += 4, bottom += 4) {
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c)
            pixel |= uint32_t((top[c] * (kWeightOne - w) + bottom[c] * w) >> kBlendShift) << (8 * c);
        out[k] = pixel;
    }
}

void nearestPortable(const Scaler* s, const uint32_t* row, int i0, int i1, uint32_t* out) {
    const int* column = s->sourceColumn;
    for (int i = i0; i < i1; ++i) *out++ = row[column[i]];
}

// A display row straight from its two logical rows, down then across:
// the same sums as filtering across first.
void fusedPortable(const Scaler* s, const uint32_t* top, const uint32_t* bottom, int i0, int i1, int v, uint32_t* out) {
    int last = s->logicalWidth - 1;
    for (int i = i0; i < i1; ++i) {
        int a = s->sourceColumn[i], b = std::min(a + 1, last), w = int(s->columnWeight[i] & 0xFFFF);
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            auto down = [&](int at) {
                int t = int(top[at] >> (8 * c)) & 0xFF, u = int(bottom[at] >> (8 * c)) & 0xFF;
                return t * kWeightOne + (u - t) * v;
            };
            pixel |= uint32_t((down(a) * (kWeightOne - w) + down(b) * w) >> kBlendShift) << (8 * c);
        }
        *out++ = pixel;
    }
}

// ---- Rows, SSE2 and AVX2 ----------------------------------------------------------

#if MARVIDO_SCALER_X86

// Runs block(k) over [0, n) in blocks of `width`: the last block ends at n,
// overlapping the one before it, and writes the same values again. False,
// and nothing done, when n is less than one block.
template <int width, typename Block>
inline bool inBlocks(int n, Block block) {
    if (n < width) return false;
    for (int k = 0;; k += width) {
        if (k > n - width) k = n - width;
        block(k);
        if (k == n - width) return true;
    }
}

// Runs block(k, stream) over display pixels [0, n) of a row at `out` (n at
// least one block): the whole 64-byte lines in the middle of a wide row
// with stream true, each block there aligned to its width, so that they
// are written with streaming stores. Those do not fetch the lines first:
// the display is read next by the X server, and an ordinary store would
// first fetch each line, from memory or from the server's cache. The ends
// and narrow rows are written with ordinary stores, overlapping as in
// inBlocks.
template <int width, typename Block>
inline void streamedRow(const uint32_t* out, int n, bool stream, Block block) {
    constexpr int kLine = 16, kFewestLines = 4;
    int head = int((0u - uint32_t(reinterpret_cast<uintptr_t>(out) >> 2)) & (kLine - 1));
    int lines = n > head ? (n - head) / kLine : 0;
    if (!stream || lines < kFewestLines) {
        inBlocks<width>(n, [&](int k) { block(k, false); });
        return;
    }
    if (head) inBlocks<width>(std::max(head, width), [&](int k) { block(k, false); });
    int end = head + kLine * lines;
    for (int k = head; k < end; k += width) block(k, true);
    for (int k = end; k < n; k += width) block(std::min(k, n - width), false);
}

// Two columns at a time: each column's pair of pixels is one 64-bit load.
void filterSse2(const Scaler* s, const uint32_t* row, int i0, int i1, uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const int* column = s->sourceColumn + i0;
    const uint64_t* weight = s->columnWeight + i0;
    bool done = inBlocks<2>(i1 - i0, [&](int k) {
        __m128i a = _mm_loadl_epi64((const __m128i*)(row + column[k]));
        __m128i b = _mm_loadl_epi64((const __m128i*)(row + column[k + 1]));
        __m128i pairs = _mm_unpacklo_epi32(a, b);  // p of a, p of b, q of a, q of b
        __m128i p = _mm_unpacklo_epi8(pairs, zero), q = _mm_unpackhi_epi8(pairs, zero);
        __m128i w = _mm_loadu_si128((const __m128i*)(weight + k));
        __m128i h = _mm_add_epi16(_mm_slli_epi16(p, 7), _mm_mullo_epi16(_mm_sub_epi16(q, p), w));
        _mm_storeu_si128((__m128i*)(out + 4 * k), h);
    });
    if (!done) filterPortable(s, row, i0, i1, out);
}

// The blend of a filtered row's value a with the one below it, b, weighted
// v / 128, is exactly (a + floor((b - a) * v / 128)) >> 7, and that floor
// is the high half of (b - a) * (v << 9) while v << 9 fits 16 bits: below
// 64. Above 64 the blend is taken from b's side with 128 - v; at 64 the
// floor is (b - a) >> 1. One multiply for four channels' two values.
struct BlendRow {
    const uint16_t* from;  // a
    const uint16_t* to;    // b
    short factor;          // v << 9
    bool half;             // v is 64
};

BlendRow blendRowOf(const uint16_t* top, const uint16_t* bottom, int v) {
    if (v == kWeightOne / 2) return {top, bottom, 0, true};
    if (v < kWeightOne / 2) return {top, bottom, short(v << 9), false};
    return {bottom, top, short((kWeightOne - v) << 9), false};
}

// Four pixels at a time.
void blendSse2(const uint16_t* top, const uint16_t* bottom, int n, int w, bool streaming, uint32_t* out) {
    if (n < 4) return blendPortable(top, bottom, n, w, out);
    const BlendRow r = blendRowOf(top, bottom, w);
    const __m128i factor = _mm_set1_epi16(r.factor);
    auto two = [&](int at) {
        __m128i a = _mm_loadu_si128((const __m128i*)(r.from + at)), b = _mm_loadu_si128((const __m128i*)(r.to + at));
        __m128i d = _mm_sub_epi16(b, a);
        __m128i f = r.half ? _mm_srai_epi16(d, 1) : _mm_mulhi_epi16(d, factor);
        return _mm_srli_epi16(_mm_add_epi16(a, f), 7);
    };
    streamedRow<4>(out, n, streaming, [&](int k, bool stream) {
        __m128i pixels = _mm_packus_epi16(two(4 * k), two(4 * k + 8));
        if (stream) _mm_stream_si128((__m128i*)(out + k), pixels);
        else _mm_storeu_si128((__m128i*)(out + k), pixels);
    });
}

// The pairs of pixels of four columns of a row: columns 0 and 1 in the low
// 128-bit lane, 2 and 3 in the high one.
__attribute__((target("avx2"))) inline __m256i fourPairs(const uint32_t* row, const int* column) {
    __m128i ab = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(row + column[0])),
                                    _mm_loadl_epi64((const __m128i*)(row + column[1])));
    __m128i cd = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(row + column[2])),
                                    _mm_loadl_epi64((const __m128i*)(row + column[3])));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
}

// Four columns at a time. Where their pairs lie within eight logical
// pixels (always when the picture is enlarged), one load and a permute
// gather them. pmaddubsw then takes each channel's two values with their
// two weights at once; it wants signed values, so the pixels are taken
// less 128, which takes 128 * 128 off the sum.
__attribute__((target("avx2"))) void filterAvx2(const Scaler* s, const uint32_t* row, int i0, int i1, uint16_t* out) {
    if (i1 - i0 < 4) return filterSse2(s, row, i0, i1, out);
    const int* column = s->sourceColumn + i0;
    const uint64_t* weights = s->columnBytes + i0;
    const int lastBase = s->logicalWidth - 8;
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i flip = _mm256_set1_epi8(char(0x80)), back = _mm256_set1_epi16(kWeightOne * kWeightOne);
    const __m256i next = _mm256_set1_epi64x(int64_t(1) << 32);
    inBlocks<4>(
        i1 - i0, [&](int k) __attribute__((target("avx2"))) {
            int base = column[k];
            __m256i pairs;
            if (base <= lastBase && column[k + 3] - base < 7) {
                __m128i at = _mm_sub_epi32(_mm_loadu_si128((const __m128i*)(column + k)), _mm_set1_epi32(base));
                __m256i wide = _mm256_cvtepu32_epi64(at);
                __m256i index = _mm256_add_epi64(_mm256_or_si256(wide, _mm256_slli_epi64(wide, 32)), next);
                pairs = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(row + base)), index);
            } else {
                pairs = fourPairs(row, column + k);
            }
            // Each column's p and q, channel by channel: p0 q0 p1 q1 ...
            __m256i values = _mm256_xor_si256(_mm256_shuffle_epi8(pairs, interleave), flip);
            __m256i w = _mm256_loadu_si256((const __m256i*)(weights + k));
            __m256i h = _mm256_add_epi16(_mm256_maddubs_epi16(w, values), back);
            _mm256_storeu_si256((__m256i*)(out + 4 * k), h);
        });
}

__attribute__((target("avx2"))) void blendAvx2(const uint16_t* top, const uint16_t* bottom, int n, int w,
                                               bool streaming, uint32_t* out) {
    if (n < 8) return blendSse2(top, bottom, n, w, streaming, out);
    const BlendRow r = blendRowOf(top, bottom, w);
    const __m256i factor = _mm256_set1_epi16(r.factor);
    auto four = [&](int at) __attribute__((target("avx2"))) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(r.from + at));
        __m256i d = _mm256_sub_epi16(_mm256_loadu_si256((const __m256i*)(r.to + at)), a);
        __m256i f = r.half ? _mm256_srai_epi16(d, 1) : _mm256_mulhi_epi16(d, factor);
        return _mm256_srli_epi16(_mm256_add_epi16(a, f), 7);
    };
    streamedRow<8>(
        out, n, streaming, [&](int k, bool stream) __attribute__((target("avx2"))) {
            // The pack leaves the pairs of pixels in the order 0 2 1 3.
            __m256i pixels = _mm256_permute4x64_epi64(_mm256_packus_epi16(four(4 * k), four(4 * k + 16)), 0xD8);
            if (stream) _mm256_stream_si256((__m256i*)(out + k), pixels);
            else _mm256_storeu_si256((__m256i*)(out + k), pixels);
        });
}

// Eight display columns whose logical columns lie within eight pixels of
// the first (all of them when the picture is enlarged) take one load and a
// permute; other groups are read a pixel at a time.
__attribute__((target("avx2"))) void nearestAvx2(const Scaler* s, const uint32_t* row, int i0, int i1, uint32_t* out) {
    const int* column = s->sourceColumn + i0;
    const int lastBase = s->logicalWidth - 8;
    if (i1 - i0 < 8) return nearestPortable(s, row, i0, i1, out);
    streamedRow<8>(
        out, i1 - i0, s->streaming, [&](int k, bool stream) __attribute__((target("avx2"))) {
            int base = column[k];
            if (base <= lastBase && column[k + 7] - base < 8) {
                __m256i at =
                    _mm256_sub_epi32(_mm256_loadu_si256((const __m256i*)(column + k)), _mm256_set1_epi32(base));
                __m256i pixels = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(row + base)), at);
                if (stream) _mm256_stream_si256((__m256i*)(out + k), pixels);
                else _mm256_storeu_si256((__m256i*)(out + k), pixels);
            } else {
                for (int j = k; j < k + 8; ++j) out[j] = row[column[j]];
            }
        });
}

// Two columns of a row pair, down then across in one go: t * 128 + (b - t)
// * v for each of the two pixels of each column's pair, then the pair
// across with its two weights.
void fusedSse2(const Scaler* s, const uint32_t* top, const uint32_t* bottom, int i0, int i1, int v, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short(v));
    const int* column = s->sourceColumn + i0;
    const int16_t* pairWeights = s->columnPairs + 8 * i0;
    auto down = [&](__m128i t, __m128i b) {
        return _mm_add_epi16(_mm_slli_epi16(t, 7), _mm_mullo_epi16(_mm_sub_epi16(b, t), weight));
    };
    auto across = [&](__m128i pq, int k) {
        __m128i pairs = _mm_unpacklo_epi16(pq, _mm_srli_si128(pq, 8));
        return _mm_srli_epi32(_mm_madd_epi16(pairs, _mm_loadu_si128((const __m128i*)(pairWeights + 8 * k))),
                              kBlendShift);
    };
    bool done = inBlocks<2>(i1 - i0, [&](int k) {
        __m128i t = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(top + column[k])),
                                       _mm_loadl_epi64((const __m128i*)(top + column[k + 1])));
        __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(bottom + column[k])),
                                       _mm_loadl_epi64((const __m128i*)(bottom + column[k + 1])));
        __m128i first = across(down(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)), k);
        __m128i second = across(down(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)), k + 1);
        _mm_storel_epi64((__m128i*)(out + k), _mm_packus_epi16(_mm_packs_epi32(first, second), zero));
    });
    if (!done) fusedPortable(s, top, bottom, i0, i1, v, out);
}

__attribute__((target("avx2"))) inline __m256i downAvx2(__m256i t, __m256i b, __m256i weight) {
    return _mm256_add_epi16(_mm256_slli_epi16(t, 7), _mm256_mullo_epi16(_mm256_sub_epi16(b, t), weight));
}

__attribute__((target("avx2"))) inline __m256i acrossAvx2(__m256i pq, __m256i pairWeights) {
    __m256i pairs = _mm256_unpacklo_epi16(pq, _mm256_srli_si256(pq, 8));
    return _mm256_srli_epi32(_mm256_madd_epi16(pairs, pairWeights), kBlendShift);
}

// Four columns at a time; the unpacks work within lanes, so the first
// results are those of columns 0 and 2, the second of 1 and 3.
__attribute__((target("avx2"))) void fusedAvx2(const Scaler* s, const uint32_t* top, const uint32_t* bottom, int i0,
                                               int i1, int v, uint32_t* out) {
    const __m256i zero = _mm256_setzero_si256(), weight = _mm256_set1_epi16(short(v));
    const int* column = s->sourceColumn + i0;
    const int16_t* pairWeights = s->columnPairs + 8 * i0;
    if (i1 - i0 < 4) return fusedSse2(s, top, bottom, i0, i1, v, out);
    streamedRow<4>(
        out, i1 - i0, s->streaming, [&](int k, bool stream) __attribute__((target("avx2"))) {
            __m256i t = fourPairs(top, column + k), b = fourPairs(bottom, column + k);
            __m256i w01 = _mm256_loadu_si256((const __m256i*)(pairWeights + 8 * k));
            __m256i w23 = _mm256_loadu_si256((const __m256i*)(pairWeights + 8 * (k + 2)));
            __m256i first = acrossAvx2(downAvx2(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), weight),
                                       _mm256_permute2x128_si256(w01, w23, 0x20));
            __m256i second = acrossAvx2(downAvx2(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), weight),
                                        _mm256_permute2x128_si256(w01, w23, 0x31));
            __m256i pixels = _mm256_packus_epi16(_mm256_packs_epi32(first, second), zero);
            __m128i four = _mm256_castsi256_si128(_mm256_permute4x64_epi64(pixels, 0x08));
            if (stream) _mm_stream_si128((__m128i*)(out + k), four);
            else _mm_storeu_si128((__m128i*)(out + k), four);
        });
}

#endif

void filterRow(const Scaler* s, const uint32_t* row, int i0, int i1, uint16_t* out) {
#if MARVIDO_SCALER_X86
    if (s->path == kScalerAvx2) return filterAvx2(s, row, i0, i1, out);
    if (s->path == kScalerSse2) return filterSse2(s, row, i0, i1, out);
#endif
    filterPortable(s, row, i0, i1, out);
}

void blendRow(const Scaler* s, const uint16_t* top, const uint16_t* bottom, int n, int w, uint32_t* out) {
#if MARVIDO_SCALER_X86
    if (s->path == kScalerAvx2) return blendAvx2(top, bottom, n, w, s->streaming, out);
    if (s->path == kScalerSse2) return blendSse2(top, bottom, n, w, s->streaming, out);
#else
    (void)s;
#endif
    blendPortable(top, bottom, n, w, out);
}

void fusedRow(const Scaler* s, const uint32_t* top, const uint32_t* bottom, int i0, int i1, int v, uint32_t* out) {
#if MARVIDO_SCALER_X86
    if (s->path == kScalerAvx2) return fusedAvx2(s, top, bottom, i0, i1, v, out);
    if (s->path == kScalerSse2) return fusedSse2(s, top, bottom, i0, i1, v, out);
#endif
    fusedPortable(s, top, bottom, i0, i1, v, out);
}

void nearestRow(const Scaler* s, const uint32_t* row, int i0, int i1, uint32_t* out) {
#if MARVIDO_SCALER_X86
    if (s->path == kScalerAvx2) return nearestAvx2(s, row, i0, i1, out);
#endif
    nearestPortable(s, row, i0, i1, out);
}

// Logical rows `upper` and `lower` filtered across for the pass's columns:
// each is filtered once a pass, the rows going down.
void filteredPair(Scaler* s, const ScalerPass& p, int upper, int lower, const uint16_t** a, const uint16_t** b) {
    int i0 = p.area.left - s->picture.left, i1 = p.area.right - s->picture.left;
    auto slotOf = [&](int row) { return s->filteredRow[0] == row ? 0 : s->filteredRow[1] == row ? 1 : -1; };
    auto fill = [&](int row, int avoid) {
        int slot = avoid == 0 ? 1 : 0;
        filterRow(s, p.logical.pixels + size_t(row) * p.logical.stride, i0, i1, s->filtered[slot]);
        s->filteredRow[slot] = row;
        return slot;
    };
    int su = slotOf(upper);
    if (su < 0) su = fill(upper, slotOf(lower));
    int sl = slotOf(lower);
    if (sl < 0) sl = fill(lower, su);
    *a = s->filtered[su];
    *b = s->filtered[sl];
}

void renderRow(Scaler* s, const ScalerPass& p, LONG y) {
    const RECT& pic = s->picture;
    int i0 = p.area.left - pic.left, i1 = p.area.right - pic.left, n = i1 - i0;
    uint32_t* out = p.display.pixels + size_t(y) * p.display.stride + p.area.left;
    int j = y - pic.top;
    const uint32_t* row = p.logical.pixels + size_t(s->sourceRow[j]) * p.logical.stride;
    if (s->copy) {
        std::memcpy(out, row + i0, size_t(n) * 4);
        return;
    }
    // A row that reads what the row above it read is a copy of it.
    if (y > p.area.top && s->sourceRow[j] == s->sourceRow[j - 1] && s->rowWeight[j] == s->rowWeight[j - 1]) {
        std::memcpy(out, out - p.display.stride, size_t(n) * 4);
        return;
    }
    if (s->nearest) {
        nearestRow(s, row, i0, i1, out);
        return;
    }
    int below = std::min(s->sourceRow[j] + 1, s->logicalHeight - 1);
    if (s->fused) {
        fusedRow(s, row, p.logical.pixels + size_t(below) * p.logical.stride, i0, i1, s->rowWeight[j], out);
        return;
    }
    const uint16_t *upper, *lower;
    filteredPair(s, p, s->sourceRow[j], below, &upper, &lower);
    blendRow(s, upper, lower, n, s->rowWeight[j], out);
}

// Carves the next `count` items of T from a block, 64-byte aligned.
template <typename T>
T* carve(char*& at, size_t count) {
    T* p = reinterpret_cast<T*>(at);
    at += (count * sizeof(T) + 63) / 64 * 64;
    return p;
}

}  // namespace

ScalerPath scalerBestPath() {
#if MARVIDO_SCALER_X86
    return __builtin_cpu_supports("avx2") ? kScalerAvx2 : kScalerSse2;
#else
    return kScalerPortable;
#endif
}

bool scalerSetup(Scaler* s, int logicalWidth, int logicalHeight, int displayWidth, int displayHeight, bool nearest) {
    scalerRelease(s);
    if (logicalWidth <= 0 || logicalHeight <= 0 || displayWidth <= 0 || displayHeight <= 0) return false;
    s->logicalWidth = logicalWidth;
    s->logicalHeight = logicalHeight;
    s->displayWidth = displayWidth;
    s->displayHeight = displayHeight;
    // The whole width or the whole height, whichever keeps the aspect ratio.
    int64_t w = logicalWidth, h = logicalHeight, dw = displayWidth, dh = displayHeight;
    int64_t shownW = dw, shownH = dh;
    if (dw * h <= dh * w) shownH = std::clamp<int64_t>((2 * h * dw + w) / (2 * w), 1, dh);
    else shownW = std::clamp<int64_t>((2 * w * dh + h) / (2 * h), 1, dw);
    int left = int((dw - shownW) / 2), top = int((dh - shownH) / 2);
    s->picture = {left, top, left + int(shownW), top + int(shownH)};
    s->copy = shownW == w && shownH == h;
    // A whole-number factor is pixel replication either way.
    bool whole = shownW % w == 0 && shownH % h == 0 && shownW / w == shownH / h;
    s->nearest = nearest || whole;
    // The smooth filter's pairs need two logical pixels across.
    s->path = logicalWidth < 2 ? kScalerPortable : scalerBestPath();
    // Shrunk down the screen, display rows rarely share a logical row, so
    // filtering rows across first would only add a pass.
    s->fused = !s->copy && !s->nearest && shownH < h;

    size_t lw = size_t(logicalWidth), lh = size_t(logicalHeight), pw = size_t(shownW), ph = size_t(shownH);
    size_t bytes = 0;
    for (size_t n : {(lw + 1) * 4, (lw + 1) * 4, (lh + 1) * 4, (lh + 1) * 4, pw * 4, pw * 8, pw * 16, pw * 8, ph * 4,
                     ph * 4, pw * 8, pw * 8})
        bytes += (n + 63) / 64 * 64;
    s->memory = ::operator new(bytes, std::align_val_t(64), std::nothrow);
    if (!s->memory) {
        scalerRelease(s);
        return false;
    }
    char* at = static_cast<char*>(s->memory);
    s->columnBegin = carve<int>(at, lw + 1);
    s->columnEnd = carve<int>(at, lw + 1);
    s->rowBegin = carve<int>(at, lh + 1);
    s->rowEnd = carve<int>(at, lh + 1);
    s->sourceColumn = carve<int>(at, pw);
    s->columnWeight = carve<uint64_t>(at, pw);
    s->columnPairs = carve<int16_t>(at, pw * 8);
    s->columnBytes = carve<uint64_t>(at, pw);
    s->sourceRow = carve<int>(at, ph);
    s->rowWeight = carve<int>(at, ph);
    s->filtered[0] = carve<uint16_t>(at, pw * 4);
    s->filtered[1] = carve<uint16_t>(at, pw * 4);
    s->filteredRow[0] = s->filteredRow[1] = -1;
    s->streamFrom = kStreamPixels;

    Axis across = {logicalWidth, left, int(shownW), s->copy, s->nearest};
    Axis down = {logicalHeight, top, int(shownH), s->copy, s->nearest};
    // The column weights go through a row buffer, not yet in use, as ints.
    int* weight = reinterpret_cast<int*>(s->filtered[0]);
    for (int d = 0; d < int(pw); ++d) sample(across, left + d, &s->sourceColumn[d], &weight[d]);
    fillReach(across, s->sourceColumn, weight, s->columnBegin, s->columnEnd);
    for (int d = 0; d < int(pw); ++d) {
        s->columnWeight[d] = uint64_t(weight[d]) * 0x0001000100010001ull;
        s->columnBytes[d] = (uint64_t(kWeightOne - weight[d]) | uint64_t(weight[d]) << 8) * 0x0001000100010001ull;
        for (int c = 0; c < 4; ++c) {
            s->columnPairs[8 * d + 2 * c] = int16_t(kWeightOne - weight[d]);
            s->columnPairs[8 * d + 2 * c + 1] = int16_t(weight[d]);
        }
    }
    for (int d = 0; d < int(ph); ++d) sample(down, top + d, &s->sourceRow[d], &s->rowWeight[d]);
    fillReach(down, s->sourceRow, s->rowWeight, s->rowBegin, s->rowEnd);
    return true;
}

void scalerRelease(Scaler* s) {
    if (s->memory) ::operator delete(s->memory, std::align_val_t(64));
    *s = Scaler{};
}

RECT scalerDisplayRect(const Scaler* s, const RECT& r) {
    if (!s->memory) return {0, 0, 0, 0};
    LONG x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
    LONG x1 = std::min<LONG>(r.right, s->logicalWidth), y1 = std::min<LONG>(r.bottom, s->logicalHeight);
    if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
    return {s->columnBegin[x0], s->rowBegin[y0], s->columnEnd[x1], s->rowEnd[y1]};
}

ScalerPass scalerBeginPass(Scaler* s, const Surface& logical, const Surface& display, const RECT& area) {
    ScalerPass pass = {logical, display, {0, 0, 0, 0}, 0};
    if (!fits(s, logical, display)) return pass;
    const RECT& p = s->picture;
    RECT a = {std::max(area.left, p.left), std::max(area.top, p.top), std::min(area.right, p.right),
              std::min(area.bottom, p.bottom)};
    if (a.left >= a.right || a.top >= a.bottom) return pass;
    pass.area = a;
    pass.next = a.top;
    s->filteredRow[0] = s->filteredRow[1] = -1;
    s->streaming = int64_t(a.right - a.left) * (a.bottom - a.top) >= s->streamFrom;
    return pass;
}

RECT scalerNextBand(Scaler* s, ScalerPass* pass, int rows) {
    if (pass->next >= pass->area.bottom || !fits(s, pass->logical, pass->display)) return {0, 0, 0, 0};
    LONG y0 = pass->next, y1 = std::min<LONG>(pass->area.bottom, y0 + std::max(rows, 1));
    for (LONG y = y0; y < y1; ++y) renderRow(s, *pass, y);
#if MARVIDO_SCALER_X86
    // The band's streaming stores are done before anyone is told of it.
    _mm_sfence();
#endif
    pass->next = y1;
    return {pass->area.left, y0, pass->area.right, y1};
}

void scalerRender(Scaler* s, const Surface& logical, const Surface& display, const RECT& area) {
    ScalerPass pass = scalerBeginPass(s, logical, display, area);
    scalerNextBand(s, &pass, pass.area.bottom - pass.area.top);
}

void scalerFillBars(const Scaler* s, const Surface& display) {
    const RECT& p = s->picture;
    for (int y = 0; y < display.height; ++y) {
        uint32_t* row = display.pixels + size_t(y) * display.stride;
        if (y < p.top || y >= p.bottom || !s->memory) {
            std::fill(row, row + display.width, 0u);
            continue;
        }
        std::fill(row, row + std::min<LONG>(p.left, display.width), 0u);
        if (p.right < display.width) std::fill(row + p.right, row + display.width, 0u);
    }
}

// The logical pixel shown at the display pixel's centre.
POINT scalerToLogical(const Scaler* s, int x, int y) {
    if (!s->memory) return {x, y};
    return displayToTalk(scalerPlacement(s), x + 0.5, y + 0.5);
}

DisplayPlacement scalerPlacement(const Scaler* s) {
    return {s->displayWidth, s->displayHeight, s->logicalWidth, s->logicalHeight, s->picture};
}
