#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ScratchFile.h"
#include "workbook/Result.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

// How much of the held parts a workbook keeps in memory before the rest go to its spool.
struct SpoolOptions {
    // Bytes of held parts kept in memory; 0: every part goes to the spool; negative: none does.
    std::int64_t inMemory = -1;
    // Stand in for the system, so that tests can have making the file, a write to it or a read from it fail
    // (false); unset, nothing is simulated.
    std::function<bool()> creates{};
    std::function<bool()> writes{};
    std::function<bool()> reads{};
    // Parts go to the file gathered into writes of about this size; reads take as much at a time, for the parts
    // after.
    std::size_t piece = std::size_t{64} << 10;
};

// The parts a workbook holds deflated (its page sheets no longer in use), kept in memory up to a budget and
// past it in a temporary file of the workbook's own, written once at its end and read back when a part is
// needed: a workbook of many pages need not hold them all in memory. The file is made when the first part goes
// there; when it cannot be made, or a write to it fails, the parts not in it stay in memory and so do all after
// them. The file has no name and goes with the spool. Used on the thread that owns the workbook.
class PartSpool final : public DeflatedStore {
public:
    explicit PartSpool(SpoolOptions options = {});

    // The part kept: true when its bytes went to the spool (part.bytes is then empty and where tells where they
    // are); false when they stay in memory, counted against the budget.
    bool Keep(DeflatedPart& part, StoredPart& where);
    // A part kept in memory, of so many bytes, is let go of.
    void Forget(std::size_t bytes);
    // A part whose bytes went to the file, whole again; an Io error saying why when they cannot be read.
    Result<DeflatedPart> Read(const DeflatedPart& part, const StoredPart& where) const;

    Status CopyTo(std::uint64_t offset, std::uint64_t length, const ZipSink& sink) const override;

    PartSpool(PartSpool&&) = default;
    PartSpool& operator=(PartSpool&&) = default;
    PartSpool(const PartSpool&) = delete;
    PartSpool& operator=(const PartSpool&) = delete;
    ~PartSpool() = default;

private:
    void Write();
    // The first of the length bytes at offset, as many as are at hand at once (a piece at most), valid until the
    // next read.
    Result<std::string_view> Piece(std::uint64_t offset, std::uint64_t length) const;

    SpoolOptions m_options;
    std::optional<platform::ScratchFile> m_file;
    bool m_failed = false;         // the file could not be made, or a write failed: no more parts go to it
    std::uint64_t m_written = 0;   // bytes in the file; those of the parts after are in the tail
    std::string m_tail;            // the bytes still to be written, or for good once a write failed
    std::uint64_t m_inMemory = 0;  // bytes of the parts kept in memory
    mutable std::string m_window;  // bytes of the file read last, from m_windowAt
    mutable std::uint64_t m_windowAt = 0;
};

}  // namespace fyllark::workbook
