// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "imaging/BmpFileReader.h"
#include "imaging/FileBytes.h"

namespace orbelt {
namespace {

// What follows the last dot of the file name, in lower case; a name
// without a dot has none. A leading dot counts too: ".bmp" is a BMP file.
std::string LowerExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

LoadOutcome Failed(const std::filesystem::path& path, const std::string& why)
{
    return LoadOutcome{false, path.string() + ": " + why};
}

}  // namespace

LoadOutcome TPicture::LoadFromFile(const std::filesystem::path& path,
                                   const std::function<bool(const BmpLayout&)>& mayReadPixels)
{
    const std::string extension = LowerExtension(path);
    const bool bmp = extension == "bmp";
    const bool notBitmap = extension == "ico" || extension == "wmf" || extension == "emf";
    if (!bmp && !notBitmap)
        return Failed(path, extension.empty() ? "no file name extension" : "unknown picture type ." + extension);

    if (notBitmap) {
        // Icons and metafiles are held as they are and never decoded: the
        // filter takes 8-bit bitmaps only.
        const FileBytes file = ReadFileBytes(path);
        if (!file.ok)
            return Failed(path, file.error);
        kind_ = Kind::NotBitmap;
        bitmap_ = {};
        return LoadOutcome{true, {}};
    }

    BmpFileRead file = ReadBmpFile(path, mayReadPixels);
    if (file.errorNumber != 0)
        return Failed(path, std::strerror(file.errorNumber));
    if (file.refused) {
        LoadOutcome refused = Failed(path, "its pixels were refused");
        refused.refused = true;
        return refused;
    }
    BmpReadResult& read = file.result;
    switch (read.verdict) {
    case BmpVerdict::Accepted:
        kind_ = Kind::Bitmap8;
        bitmap_ = std::move(read.bitmap);
        return LoadOutcome{true, {}};
    case BmpVerdict::NotEightBit:
        // A zero-length file is read as an empty bitmap.
        kind_ = file.empty ? Kind::Empty : Kind::OtherBitmap;
        bitmap_ = {};
        return LoadOutcome{true, read.reason};
    case BmpVerdict::Damaged: break;
    }
    return Failed(path, read.reason);
}

void TPicture::Clear()
{
    kind_ = Kind::Empty;
    bitmap_ = {};
}

void TPicture::Assign(IndexedBitmap bitmap)
{
    kind_ = bitmap.Empty() ? Kind::Empty : Kind::Bitmap8;
    bitmap_ = kind_ == Kind::Bitmap8 ? std::move(bitmap) : IndexedBitmap{};
}

}  // namespace orbelt
