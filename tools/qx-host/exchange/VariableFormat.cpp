#include "exchange/VariableFormat.h"

namespace qx::host {

namespace {

const struct {
    const char* name;
    ValueFormat format;
} kFormats[] = {{"u16", ValueFormat::U16}, {"s16", ValueFormat::S16}, {"hex", ValueFormat::Hex},
                {"bin", ValueFormat::Bin}, {"u32", ValueFormat::U32}, {"s32", ValueFormat::S32},
                {"f32", ValueFormat::F32}};

} // namespace

bool parseValueFormat(const std::string& text, ValueFormat* out)
{
    for (const auto& entry : kFormats) {
        if (text == entry.name) {
            *out = entry.format;
            return true;
        }
    }
    return false;
}

const char* formatName(ValueFormat format)
{
    for (const auto& entry : kFormats)
        if (entry.format == format)
            return entry.name;
    return "u16";
}

const char* formatNames() { return "u16, s16, hex, bin, u32, s32, f32"; }

bool parseWordOrder(const std::string& text, WordOrder* out)
{
    if (text == "lo-hi")
        *out = WordOrder::LoHi;
    else if (text == "hi-lo")
        *out = WordOrder::HiLo;
    else
        return false;
    return true;
}

const char* wordOrderName(WordOrder order) { return order == WordOrder::HiLo ? "hi-lo" : "lo-hi"; }

int wordsPerValue(ValueFormat format)
{
    return format == ValueFormat::U32 || format == ValueFormat::S32 || format == ValueFormat::F32 ? 2 : 1;
}

} // namespace qx::host
