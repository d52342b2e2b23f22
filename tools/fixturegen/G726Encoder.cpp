#include "G726Encoder.h"
#include <cstdlib>

namespace {

// The 40 kbit/s tables, indexed by the code word: the quantizer's decision
// levels (log2 of the difference less the scale factor), the log of each
// code's quantized difference, the scale factor's step and the speed
// control's input.
const int kDecisions[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
const int kDqLog[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
                        566,   539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28,  -66, -2048};
const int kScaleStep[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,  4512, 5728, 7008,
                            8960,  11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                            5728,  4512,  3200,  1856,  1312,  1280,  1248,  768,   448,  448};
const int kSpeed[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                        0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                        0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

// The number of the first level above value: the bit length for powers of two.
int LevelOf(int value, const int* levels, int count)
{
    int i = 0;
    while (i < count && value >= levels[i])
        ++i;
    return i;
}

const int kPowers[15] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

int BitLength(int magnitude) { return LevelOf(magnitude, kPowers, 15); }

// The coder's float form of a signed value: sign, 4-bit exponent, 6-bit
// mantissa, a negative value offset by 0x400 below zero.
int ToFloat(int value)
{
    if (value == 0)
        return 0x20;
    const int magnitude = std::abs(value);
    const int exp = BitLength(magnitude);
    const int f = (exp << 6) + ((magnitude << 6) >> exp);
    return value > 0 ? f : f - 0x400;
}

// A coefficient (16-bit, 14 fraction bits, given >> 2) times a value in float form.
int Multiply(int coefficient, int floatValue)
{
    const int magnitude = coefficient > 0 ? coefficient : ((-coefficient) & 0x1FFF);
    const int exp = BitLength(magnitude) - 6;
    const int mant = magnitude == 0 ? 32 : (exp >= 0 ? magnitude >> exp : magnitude << -exp);
    const int productExp = exp + ((floatValue >> 6) & 0xF) - 13;
    const int productMant = (mant * (floatValue & 0x3F) + 0x30) >> 4;
    const int product = productExp >= 0 ? (productMant << productExp) & 0x7FFF : productMant >> -productExp;
    return (coefficient ^ floatValue) < 0 ? -product : product;
}

}  // namespace

int G726Encoder40::ZeroSum() const
{
    int sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += Multiply(b_[i] >> 2, dq_[i]);
    return int16_t(sum);
}

int G726Encoder40::PoleSum() const { return Multiply(a_[1] >> 2, sr_[1]) + Multiply(a_[0] >> 2, sr_[0]); }

int G726Encoder40::StepSize() const
{
    if (ap_ >= 256)
        return yu_;
    int y = yl_ >> 6;
    const int dif = yu_ - y;
    const int al = ap_ >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int G726Encoder40::Encode(int16_t sample)
{
    const int sl = sample >> 2;  // the coder works on 14 bits
    const int zeros = ZeroSum();
    const int sez = zeros >> 1;
    const int se = int16_t(zeros + PoleSum()) >> 1;
    const int d = int16_t(sl - se);

    // Quantize the difference in the log domain, less the scale factor.
    const int y = StepSize();
    const int dqm = std::abs(d);
    const int exp = BitLength(dqm >> 1);
    const int dl = (exp << 7) + (((dqm << 7) >> exp) & 0x7F);
    const int i = LevelOf(int16_t(dl - (y >> 2)), kDecisions, 15);
    const int code = d < 0 ? 31 - i : (i == 0 ? 31 : i);

    // What the decoder makes of the code: the quantized difference in
    // sign-magnitude (sign in bit 15, as a negative number) and the sample.
    const int dql = int16_t(kDqLog[code] + (y >> 2));
    int dq;
    if (dql < 0) {
        dq = (code & 0x10) ? -0x8000 : 0;
    } else {
        const int dex = (dql >> 7) & 15;
        const int dqt = 128 + (dql & 127);
        const int magnitude = int16_t((dqt << 7) >> (14 - dex));
        dq = (code & 0x10) ? magnitude - 0x8000 : magnitude;
    }
    const int sr = int16_t(dq < 0 ? se - (dq & 0x7FFF) : se + dq);
    const int dqsez = int16_t(sr + sez - se);
    Update(y, code, dq, sr, dqsez);
    return code;
}

void G726Encoder40::Update(int y, int code, int dq, int sr, int dqsez)
{
    const int pk0 = dqsez < 0 ? 1 : 0;
    const int mag = dq & 0x7FFF;

    // A transition from a tone: the difference far above the slow scale factor.
    const int ylint = yl_ >> 15;
    const int ylfrac = (yl_ >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool transition = td_ != 0 && mag > dqthr;

    // Scale factors.
    yu_ = y + ((kScaleStep[code] - y) >> 5);
    if (yu_ < 544)
        yu_ = 544;
    else if (yu_ > 5120)
        yu_ = 5120;
    yl_ += yu_ + ((-yl_) >> 6);

    // Predictor coefficients.
    int a2p = 0;
    if (transition) {
        a_[0] = a_[1] = 0;
        for (int& b : b_)
            b = 0;
    } else {
        const int pks1 = pk0 ^ pk_[0];
        a2p = int16_t(a_[1] - (a_[1] >> 7));
        if (dqsez != 0) {
            const int fa1 = pks1 ? a_[0] : -a_[0];
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;
            if (pk0 ^ pk_[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p -= 0x80;
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        a_[1] = a2p;

        a_[0] -= a_[0] >> 8;
        if (dqsez != 0)
            a_[0] += pks1 == 0 ? 192 : -192;
        const int a1ul = 15360 - a2p;
        if (a_[0] < -a1ul)
            a_[0] = -a1ul;
        else if (a_[0] > a1ul)
            a_[0] = a1ul;

        for (int k = 0; k < 6; ++k) {
            // The leak of 2^-8 that libavcodec's decoder applies at every rate (the
            // recommendation's 40 kbit/s coder leaks 2^-9): a coder whose
            // predictor differs from the decoder's drifts away from it, and the
            // fixtures' voice is heard through libavcodec.
            b_[k] -= b_[k] >> 8;
            if (mag != 0)
                b_[k] += (int16_t(dq) ^ int16_t(dq_[k])) >= 0 ? 128 : -128;
        }
    }

    for (int k = 5; k > 0; --k)
        dq_[k] = dq_[k - 1];
    dq_[0] = mag == 0 ? (dq >= 0 ? 0x20 : int16_t(0xFC20)) : ToFloat(dq >= 0 ? mag : -mag);
    sr_[1] = sr_[0];
    sr_[0] = sr <= -32768 ? int16_t(0xFC20) : ToFloat(sr);
    pk_[1] = pk_[0];
    pk_[0] = pk0;

    // Tone detection and the speed of adaptation.
    td_ = !transition && a2p < -11776 ? 1 : 0;
    const int fi = kSpeed[code];
    dms_ += (fi - dms_) >> 5;
    dml_ += ((fi << 2) - dml_) >> 7;
    if (transition)
        ap_ = 256;
    else if (y < 1536 || td_ == 1 || std::abs((dms_ << 2) - dml_) >= (dml_ >> 3))
        ap_ += (0x200 - ap_) >> 4;
    else
        ap_ += (-ap_) >> 4;
}

std::vector<uint8_t> EncodeG726At40k(const std::vector<int16_t>& samples, bool rtpPacking)
{
    std::vector<uint8_t> out;
    out.reserve((samples.size() + 7) / 8 * 5);
    G726Encoder40 encoder;
    uint32_t bits = 0;
    int count = 0;
    const size_t padded = (samples.size() + 7) / 8 * 8;
    for (size_t n = 0; n < padded; ++n) {
        const uint32_t code = uint32_t(encoder.Encode(n < samples.size() ? samples[n] : 0));
        if (rtpPacking) {
            bits |= code << count;
            count += 5;
            while (count >= 8) {
                out.push_back(uint8_t(bits));
                bits >>= 8;
                count -= 8;
            }
        } else {
            bits = bits << 5 | code;
            count += 5;
            while (count >= 8) {
                count -= 8;
                out.push_back(uint8_t(bits >> count));
            }
        }
    }
    return out;
}

void AppendG726VoiceFrame(std::vector<uint8_t>& out, const uint8_t* payload, size_t length)
{
    out.push_back(0x00);
    out.push_back(0x01);
    out.push_back(uint8_t(length / 2));
    out.push_back(0x00);
    out.insert(out.end(), payload, payload + length);
}
