/*
 * Keeps deflated parts in memory up to a budget and moves the rest to a temporary file that only
 * grows at its end. Keep gathers their bytes in m_tail and Write moves the tail to the file, so a
 * stored offset below m_written lies in the file and one from there on lies in the tail. Reading
 * goes through Piece, which serves either place; CopyTo loops over it, and Read collects what
 * CopyTo hands out. After a failed write the tail is not written again, and its parts are read
 * from memory.
 */
#include "workbook/PartSpool.h"

#include <algorithm>
#include <filesystem>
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
    // The budget is tried for each part anew: with inMemory 100 and 80 in use, a part of 30 goes
    // to the spool, but a later one of 20 still stays in memory.
    const std::uint64_t size = part.bytes.size();
    const bool fits = m_options.inMemory < 0 || m_inMemory + size <= static_cast<std::uint64_t>(m_options.inMemory);
    if (!fits && !m_failed && !m_file) {
        // The system's temporary folder: TMPDIR (else /tmp), on Windows the user's own.
        std::error_code code;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
        if (!code && (!m_options.creates || m_options.creates())) {
            m_file = platform::ScratchFile::Create(folder, code);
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
    // The offset counts the tail as if already written: with 1000 bytes in the file and 50 in the
    // tail, a part of 30 gets offset 1050. It holds after Write too, as the tail lands at
    // m_written.
    m_tail.append(part.bytes);
    where = StoredPart{this, m_written + m_tail.size() - size, size};
    // A swap gives the memory back, where clear could keep the capacity.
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
    if (m_tail.capacity() > 2 * m_options.piece) {
        std::string().swap(m_tail);  // grown for a large part: not kept that large
    }
}

void PartSpool::Forget(std::size_t bytes)
{
    // Capped at what is counted, as the unsigned count would otherwise wrap round to a huge one
    // and nothing more would fit.
    m_inMemory -= std::min<std::uint64_t>(m_inMemory, bytes);
}

Result<std::string_view> PartSpool::Piece(std::uint64_t offset, std::uint64_t length) const
{
    if ((m_options.reads && !m_options.reads()) || offset + length > m_written + m_tail.size()) {
        return ReadFailed(std::make_error_code(std::errc::io_error));
    }
    if (offset >= m_written) {
        return std::string_view(m_tail).substr(
            static_cast<std::size_t>(offset - m_written),
            static_cast<std::size_t>(std::min<std::uint64_t>(length, m_options.piece)));
    }
    // A range that runs from the file into the tail is cut at m_written; CopyTo's next round takes
    // up the rest.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>({length, m_options.piece, m_written - offset}));
    if (offset < m_windowAt || offset + size > m_windowAt + m_window.size()) {
        // The parts after are mostly read next: as much of them as a write takes is read with this one.
        m_window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(m_options.piece, m_written - offset)));
        std::error_code code;
        if (!m_file->ReadAt(offset, m_window.data(), m_window.size(), code)) {
            // A window half read must not serve later reads; empty, it fails the test above for
            // any bytes asked for.
            m_window.clear();
            return ReadFailed(code);
        }
        m_windowAt = offset;
    }
    return std::string_view(m_window).substr(static_cast<std::size_t>(offset - m_windowAt), size);
}

Result<DeflatedPart> PartSpool::Read(const DeflatedPart& part, const StoredPart& where) const
{
    DeflatedPart whole;
    whole.crc = part.crc;
    whole.size = part.size;
    whole.bytes.reserve(static_cast<std::size_t>(where.length));
    const Status copied = CopyTo(where.offset, where.length, [&](std::string_view piece) {
        whole.bytes.append(piece);
        return true;
    });
    if (!copied) {
        return copied.GetError();
    }
    return whole;
}

Status PartSpool::CopyTo(std::uint64_t offset, std::uint64_t length, const ZipSink& sink) const
{
    // Each round has to shorten length, so SpoolOptions::piece must be above zero.
    while (length > 0) {
        auto piece = Piece(offset, length);
        if (!piece) {
            return piece.GetError();
        }
        if (!sink(piece.Value())) {
            return Error{ErrorKind::Io, "Arbetsboken kunde inte skrivas."};
        }
        offset += piece.Value().size();
        length -= piece.Value().size();
    }
    return {};
}

}  // namespace fyllark::workbook
