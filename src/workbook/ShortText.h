#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace fyllark::workbook {

// Text of the size of a part name, a relationship's target or a defined name's formula, held inside the
// object up to kInline bytes and in a block of its own only past that: the 32 bytes a std::string takes, without
// the block a std::string needs for anything longer than 15 bytes. A generated workbook has several such texts a
// page.
class ShortText {
public:
    static constexpr std::size_t kInline = 30;

    ShortText() noexcept { Clear(); }
    ShortText(std::string_view text) { Set(text); }  // NOLINT(google-explicit-constructor): text as text
    ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT(google-explicit-constructor)
    ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
    ShortText(const ShortText& other) { Set(other.View()); }
    ShortText(ShortText&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.Clear();
    }
    ShortText& operator=(const ShortText& other)
    {
        if (this != &other) {
            *this = ShortText(other);
        }
        return *this;
    }
    ShortText& operator=(ShortText&& other) noexcept
    {
        if (this != &other) {
            Free();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.Clear();
        }
        return *this;
    }
    ShortText& operator=(std::string_view text) { return *this = ShortText(text); }
    ShortText& operator=(const char* text) { return *this = ShortText(text); }
    ShortText& operator=(const std::string& text) { return *this = ShortText(text); }
    ~ShortText() { Free(); }

    std::string_view View() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return View(); }  // NOLINT(google-explicit-constructor)
    const char* data() const noexcept { return IsHeld() ? Held().text : m_bytes; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return IsHeld() ? Held().size : static_cast<std::size_t>(Marker()); }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const ShortText& a, std::string_view b) noexcept { return a.View() == b; }
    friend bool operator==(const ShortText& a, const char* b) noexcept { return a.View() == std::string_view(b); }
    friend bool operator==(const ShortText& a, const ShortText& b) noexcept { return a.View() == b.View(); }
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.View(); }

private:
    // The last byte says which: the size of inline text (which ends with a 0 byte), or kHeld.
    static constexpr unsigned char kHeld = 0xFF;
    struct Block {
        char* text;
        std::size_t size;
    };
    unsigned char Marker() const noexcept { return static_cast<unsigned char>(m_bytes[sizeof m_bytes - 1]); }
    bool IsHeld() const noexcept { return Marker() == kHeld; }
    Block Held() const noexcept
    {
        Block block{};
        std::memcpy(&block, m_bytes, sizeof block);
        return block;
    }
    void Clear() noexcept
    {
        m_bytes[0] = '\0';
        m_bytes[sizeof m_bytes - 1] = 0;
    }
    void Free() noexcept
    {
        if (IsHeld()) {
            delete[] Held().text;
        }
    }
    void Set(std::string_view text)
    {
        if (text.size() <= kInline) {
            std::memcpy(m_bytes, text.data(), text.size());
            m_bytes[text.size()] = '\0';
            m_bytes[sizeof m_bytes - 1] = static_cast<char>(text.size());
            return;
        }
        const Block block{new char[text.size() + 1], text.size()};
        std::memcpy(block.text, text.data(), text.size());
        block.text[text.size()] = '\0';
        std::memcpy(m_bytes, &block, sizeof block);
        m_bytes[sizeof m_bytes - 1] = static_cast<char>(kHeld);
    }

    char m_bytes[32];
};

}  // namespace fyllark::workbook
