// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/PixelPlane.h"
#include "imaging/BmpWriter.h"

namespace orbelt {

SaveOutcome SaveBmp32(const std::filesystem::path& path, const IndexedBitmap& picture)
{
    const ConstPixelPlane plane{picture.pixels.data(), picture.width, picture.width, picture.height};
    const BmpStreamEncoder encoder(BmpStreamEncoder::Kind::TrueColour, plane, picture.palette);
    if (!encoder.Fits())
        return SaveOutcome{false, "Cannot write file " + path.string() + ": " + std::strerror(EFBIG), EFBIG};
    OutputFile output;
    if (!output.Open(path))
        return SaveOutcome{false, output.Error(), output.ErrorNumber()};
    constexpr std::uint64_t kPiece = std::uint64_t{4} << 20;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(encoder.FileSize(), kPiece)));
    for (std::uint64_t offset = 0; offset < encoder.FileSize(); offset += piece.size()) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), encoder.FileSize() - offset));
        const std::span<std::uint8_t> bytes(piece.data(), size);
        encoder.Encode(offset, bytes);
        if (!output.Write(bytes))
            return SaveOutcome{false, output.Error(), output.ErrorNumber()};
    }
    if (!output.Commit())
        return SaveOutcome{false, output.Error(), output.ErrorNumber()};
    return SaveOutcome{true, {}, 0};
}

}  // namespace orbelt
