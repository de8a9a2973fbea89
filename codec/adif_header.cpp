#include "codec/adif_header.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace
{
constexpr char kCutText[] = "The ADIF header is cut short";
constexpr size_t kAdifIdBits = 32;
constexpr size_t kCopyrightIdBits = 72;
constexpr size_t kBufferFullnessBits = 20;
constexpr unsigned kCommentLengthBits = 8;
// AudioSpecificConfig fields (ISO/IEC 14496-3, 1.6.2.1) ahead of the
// program configuration.
constexpr unsigned kObjectTypeBits = 5;
constexpr unsigned kSampleRateIndexBits = 4;
constexpr unsigned kChannelConfigurationBits = 4;
constexpr unsigned kGaSpecificFlagBits = 3;
// The profile field counts from 0 for Main, the object type from 1; SSR
// (profile 2) has no decoder here.
constexpr DWORD kSsrProfile = 2;

// MSB-first reader that never reads past the bytes it was given.
class CBitReader
{
public:
    CBitReader(const BYTE* pb, DWORD cb) : m_pb(pb), m_nBits(static_cast<size_t>(cb) * 8) {}

    bool Read(unsigned nWidth, DWORD& dwValue)
    {
        if (nWidth > m_nBits - m_nPos)
            return false;
        dwValue = 0;
        for (unsigned i = 0; i < nWidth; ++i, ++m_nPos)
            dwValue = (dwValue << 1) | ((m_pb[m_nPos / 8] >> (7 - m_nPos % 8)) & 1u);
        return true;
    }
    bool Skip(size_t nWidth)
    {
        if (nWidth > m_nBits - m_nPos)
            return false;
        m_nPos += nWidth;
        return true;
    }
    // The header starts the stream, so its byte alignment is the stream's.
    bool Align() { return Skip((8 - m_nPos % 8) % 8); }
    size_t Position() const { return m_nPos; }

private:
    const BYTE* m_pb;
    size_t m_nBits;
    size_t m_nPos = 0;
};

class CBitWriter
{
public:
    void Write(DWORD dwValue, unsigned nWidth)
    {
        for (unsigned i = nWidth; i-- > 0; ++m_nPos)
        {
            if (m_nPos % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<BYTE>(((dwValue >> i) & 1u) << (7 - m_nPos % 8));
        }
    }
    void Align() { m_nPos = m_bytes.size() * 8; }
    std::vector<BYTE> Take() { return std::move(m_bytes); }

private:
    std::vector<BYTE> m_bytes;
    size_t m_nPos = 0;
};

// The fixed fields of adif_header() behind adif_id and the copyright id.
enum AdifField
{
    kOriginalCopy,
    kHome,
    kBitstreamType,
    kBitrate,
    kNumProgramConfigElements,
    kAdifFieldCount
};
struct BitField
{
    int nField;
    unsigned nBits;
};
constexpr BitField kAdifFields[] = {
    {kOriginalCopy, 1}, {kHome, 1}, {kBitstreamType, 1}, {kBitrate, 23}, {kNumProgramConfigElements, 4},
};

// The counts at the start of program_config_element().
enum PceField
{
    kElementInstanceTag,
    kProfile,
    kSamplingFrequencyIndex,
    kNumFront,
    kNumSide,
    kNumBack,
    kNumLfe,
    kNumAssocData,
    kNumValidCc,
    kPceFieldCount
};
constexpr BitField kPceFields[] = {
    {kElementInstanceTag, 4},
    {kProfile, 2},
    {kSamplingFrequencyIndex, 4},
    {kNumFront, 4},
    {kNumSide, 4},
    {kNumBack, 4},
    {kNumLfe, 2},
    {kNumAssocData, 3},
    {kNumValidCc, 4},
};

// The three mixdown fields: a presence bit, then this many bits when set
// (element number; element number; matrix index and pseudo surround).
constexpr unsigned kMixdownPayloadBits[] = {4, 4, 3};

// The element lists, in order: per element this many bits, the channels it
// adds, and whether the first of its bits marks a channel pair (two).
struct ElementList
{
    int nCountField;
    unsigned nBits;
    DWORD dwChannels;
    bool bPairFlag;
};
constexpr ElementList kElementLists[] = {
    {kNumFront, 5, 1, true},      // front_element_is_cpe, front_element_tag_select
    {kNumSide, 5, 1, true},       // side_element_is_cpe, side_element_tag_select
    {kNumBack, 5, 1, true},       // back_element_is_cpe, back_element_tag_select
    {kNumLfe, 4, 1, false},       // lfe_element_tag_select
    {kNumAssocData, 4, 0, false}, // assoc_data_element_tag_select
    {kNumValidCc, 5, 0, false},   // cc_element_is_ind_sw, valid_cc_element_tag_select
};

const char* ParsePce(CBitReader& reader, AdifHeader& header)
{
    DWORD adwPce[kPceFieldCount] = {};
    for (const BitField& field : kPceFields)
    {
        if (!reader.Read(field.nBits, adwPce[field.nField]))
            return kCutText;
    }
    for (const unsigned nPayloadBits : kMixdownPayloadBits)
    {
        DWORD dwPresent = 0;
        if (!reader.Read(1, dwPresent) || (dwPresent != 0 && !reader.Skip(nPayloadBits)))
            return kCutText;
    }
    DWORD dwChannels = 0;
    for (const ElementList& list : kElementLists)
    {
        for (DWORD i = 0; i < adwPce[list.nCountField]; ++i)
        {
            DWORD dwElement = 0;
            if (!reader.Read(list.nBits, dwElement))
                return kCutText;
            const bool bPair = list.bPairFlag && (dwElement >> (list.nBits - 1)) != 0;
            dwChannels += list.dwChannels * (bPair ? 2 : 1);
        }
    }
    if (adwPce[kProfile] == kSsrProfile)
        return "ADIF streams of the SSR profile are not decoded";
    if (adwPce[kSamplingFrequencyIndex] >= std::size(kAacSampleRates))
        return "Unknown sampling frequency index in the ADIF header";
    if (dwChannels == 0 || dwChannels > kMaxAdifChannels)
        return "The ADIF stream lays out no channels or more than 8";
    header.dwObjectType = adwPce[kProfile] + 1;
    header.dwSampleRateIndex = adwPce[kSamplingFrequencyIndex];
    header.dwSampleRate = kAacSampleRates[header.dwSampleRateIndex];
    header.dwChannels = dwChannels;
    return nullptr;
}
} // namespace

const char* ParseAdifHeader(const BYTE* pbHeader, DWORD cbHeader, AdifHeader& header)
{
    header = AdifHeader{};
    CBitReader reader(pbHeader, cbHeader);
    DWORD dwCopyrightIdPresent = 0;
    if (cbHeader < kAdifIdBits / 8 || std::memcmp(pbHeader, "ADIF", 4) != 0)
        return "Not an ADIF stream";
    if (!reader.Skip(kAdifIdBits) || !reader.Read(1, dwCopyrightIdPresent) ||
        (dwCopyrightIdPresent != 0 && !reader.Skip(kCopyrightIdBits)))
        return kCutText;
    DWORD adwAdif[kAdifFieldCount] = {};
    for (const BitField& field : kAdifFields)
    {
        if (!reader.Read(field.nBits, adwAdif[field.nField]))
            return kCutText;
    }
    // The field counts the program configurations from 0.
    if (adwAdif[kNumProgramConfigElements] != 0)
        return "ADIF streams with more than one program configuration are not decoded";
    // Only a constant-rate stream gives its buffer fullness.
    if (adwAdif[kBitstreamType] == 0 && !reader.Skip(kBufferFullnessBits))
        return kCutText;

    header.nPceFirstBit = reader.Position();
    if (const char* pszReason = ParsePce(reader, header))
        return pszReason;
    header.nPceEndBit = reader.Position();
    DWORD dwCommentBytes = 0;
    if (!reader.Align() || !reader.Read(kCommentLengthBits, dwCommentBytes))
        return kCutText;
    if (!reader.Skip(dwCommentBytes * 8))
        return "The ADIF header's comment runs past the bytes given to open (or the stream ends in it)";
    header.dwHeaderBytes = static_cast<DWORD>(reader.Position() / 8);
    return nullptr;
}

std::vector<BYTE> MakeAdifAudioSpecificConfig(const BYTE* pbHeader, const AdifHeader& header)
{
    CBitWriter writer;
    writer.Write(header.dwObjectType, kObjectTypeBits);
    writer.Write(header.dwSampleRateIndex, kSampleRateIndexBits);
    // Channel configuration 0: the layout is the program configuration
    // inside GASpecificConfig, behind its three flags (frame length 1024, no
    // core coder, no extension).
    writer.Write(0, kChannelConfigurationBits);
    writer.Write(0, kGaSpecificFlagBits);
    for (size_t nBit = header.nPceFirstBit; nBit < header.nPceEndBit; ++nBit)
        writer.Write((pbHeader[nBit / 8] >> (7 - nBit % 8)) & 1u, 1);
    // Aligned to the start of the config, then an empty comment.
    writer.Align();
    writer.Write(0, kCommentLengthBits);
    return writer.Take();
}
