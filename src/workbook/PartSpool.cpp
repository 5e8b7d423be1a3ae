#include "workbook/PartSpool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fyllark::workbook {

namespace {

Error ReadFailed(const std::error_code& code)
{
    return Error{
        ErrorKind::Io,
        "En del av arbetsboken som lagts undan i en tillfällig fil kunde inte läsas tillbaka: " + code.message() + "."};
}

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
    if (m_tail.capacity() < m_options.piece) {
        m_tail.reserve(m_options.piece);
    }
    m_tail.append(part.bytes);
    where = StoredPart{this, m_written + m_tail.size() - size, size};
    std::string().swap(part.bytes);
    if (m_tail.size() >= m_options.piece) {
        Write();
    }
    return true;
}

void PartSpool::Write()
{
    std::error_code code;
    if ((m_options.writes && !m_options.writes()) || !m_file->WriteAt(m_written, m_tail, code)) {
        // The tail stays where it is, with the parts in it, and whatever of it reached the file is not read.
        m_failed = true;
        return;
    }
    m_written += m_tail.size();
    m_tail.clear();
}

void PartSpool::Forget(std::size_t bytes)
{
    m_inMemory -= std::min<std::uint64_t>(m_inMemory, bytes);
}

Status PartSpool::ReadFile(std::uint64_t offset, char* out, std::size_t size) const
{
    std::error_code code;
    if (size > m_options.piece) {
        return m_file->ReadAt(offset, out, size, code) ? Status{} : ReadFailed(code);
    }
    if (offset < m_windowAt || offset + size > m_windowAt + m_window.size()) {
        // The parts after are mostly read next: as much of them as a write takes is read with this one.
        const auto length = static_cast<std::size_t>(
            std::max<std::uint64_t>(size, std::min<std::uint64_t>(m_options.piece, m_written - offset)));
        m_window.resize(length);
        if (!m_file->ReadAt(offset, m_window.data(), length, code)) {
            m_window.clear();
            return ReadFailed(code);
        }
        m_windowAt = offset;
    }
    std::memcpy(out, m_window.data() + (offset - m_windowAt), size);
    return {};
}

Status PartSpool::ReadAt(std::uint64_t offset, char* out, std::size_t size) const
{
    if ((m_options.reads && !m_options.reads()) || offset + size > m_written + m_tail.size()) {
        return ReadFailed(std::make_error_code(std::errc::io_error));
    }
    if (offset < m_written) {
        const auto inFile = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_written - offset));
        if (auto status = ReadFile(offset, out, inFile); !status) {
            return status;
        }
        offset += inFile;
        out += inFile;
        size -= inFile;
    }
    if (size > 0) {
        std::memcpy(out, m_tail.data() + (offset - m_written), size);
    }
    return {};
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
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, m_options.piece)), '\0');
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
