#include "workbook/PartSpool.h"

#include <algorithm>
#include <utility>

namespace fyllark::workbook {

namespace {

// Parts are copied out of the file in pieces of at most this size.
constexpr std::size_t kCopyPiece = std::size_t{64} << 10;

}  // namespace

PartSpool::PartSpool(SpoolOptions options) : m_options(std::move(options))
{
}

bool PartSpool::Keep(DeflatedPart& part, StoredPart& where)
{
    const std::uint64_t size = part.bytes.size();
    const bool fits = m_options.inMemory < 0 || m_inMemory + size <= static_cast<std::uint64_t>(m_options.inMemory);
    if (!fits && !m_failed && !m_file) {
        std::error_code code;
        if (!m_options.creates || m_options.creates()) {
            m_file = platform::ScratchFile::Create(platform::ScratchFolder(), code);
        }
        m_failed = !m_file;
    }
    if (fits || m_failed) {
        m_inMemory += size;
        return false;
    }
    std::error_code code;
    if ((m_options.writes && !m_options.writes()) || !m_file->WriteAt(m_end, part.bytes, code)) {
        // Whatever of it reached the file is written over by nothing and read by nothing.
        m_failed = true;
        m_inMemory += size;
        return false;
    }
    where = StoredPart{this, m_end, size};
    m_end += size;
    std::string().swap(part.bytes);
    return true;
}

void PartSpool::Forget(std::size_t bytes)
{
    m_inMemory -= std::min<std::uint64_t>(m_inMemory, bytes);
}

Status PartSpool::ReadAt(std::uint64_t offset, char* out, std::size_t size) const
{
    std::error_code code;
    if (m_options.reads && !m_options.reads()) {
        code = std::make_error_code(std::errc::io_error);
    } else if (m_file && offset + size <= m_end && m_file->ReadAt(offset, out, size, code)) {
        return {};
    } else if (!code) {
        code = std::make_error_code(std::errc::io_error);
    }
    return Error{
        ErrorKind::Io,
        "En del av arbetsboken som lagts undan i en tillfällig fil kunde inte läsas tillbaka: " + code.message() + "."};
}

Result<DeflatedPart> PartSpool::Read(const DeflatedPart& part, const StoredPart& where) const
{
    DeflatedPart whole;
    whole.crc = part.crc;
    whole.size = part.size;
    whole.bytes.resize(static_cast<std::size_t>(where.length));
    if (auto status = ReadAt(where.offset, whole.bytes.data(), whole.bytes.size()); !status) {
        return status.GetError();
    }
    return whole;
}

Status PartSpool::CopyTo(std::uint64_t offset, std::uint64_t length, const ZipSink& sink) const
{
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyPiece)), '\0');
    while (length > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        if (auto status = ReadAt(offset, piece.data(), size); !status) {
            return status;
        }
        if (!sink(std::string_view(piece.data(), size))) {
            return Error{ErrorKind::Io, "Arbetsboken kunde inte skrivas."};
        }
        offset += size;
        length -= size;
    }
    return {};
}

}  // namespace fyllark::workbook
