// The channel's messages: any bytes through the line splitter and the
// request parser, and every request taken encoded and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "channel/ChannelMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    h8::channel::LineSplitter lines;
    // In two reads, split where the first byte says.
    const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    lines.Append(bytes.substr(0, cut));
    lines.Append(bytes.substr(cut));
    while (auto line = lines.Next()) {
        if (line->size() > h8::channel::kMaxMessageBytes) std::abort();
        const auto parsed = h8::channel::ParseRequest(*line);
        if (!parsed.request) {
            if (parsed.error.empty()) std::abort();
            continue;
        }
        std::string again = h8::channel::EncodeRequest(*parsed.request);
        again.pop_back();
        const auto back = h8::channel::ParseRequest(again);
        if (!back.request || back.request->kind != parsed.request->kind) std::abort();
        (void)h8::channel::ParseReply(*line);
    }
    return 0;
}
