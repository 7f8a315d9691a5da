#include "frame/buffer_format.h"
#include "frame/failure.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace vantrel::basicrank {
namespace {

/// One element code of the struct syntax.
struct format_code {
    char code;
    char group;  ///< 'U' unsigned, 'S' signed, 'R' floating, 'C' character, 'O' object, 'Z' complex
    Py_ssize_t native_size;
    Py_ssize_t standard_size;  ///< 0: the code has no standard size
    const char* description;
};

constexpr format_code plain_codes[] = {
    {'?', 'U', 1, 1, "'bool'"},
    {'c', 'C', 1, 1, "'char'"},
    {'b', 'S', 1, 1, "'signed char'"},
    {'B', 'U', 1, 1, "'unsigned char'"},
    {'h', 'S', 2, 2, "'short'"},
    {'H', 'U', 2, 2, "'unsigned short'"},
    {'i', 'S', 4, 4, "'int'"},
    {'I', 'U', 4, 4, "'unsigned int'"},
    {'l', 'S', 8, 4, "'long'"},
    {'L', 'U', 8, 4, "'unsigned long'"},
    {'q', 'S', 8, 8, "'long long'"},
    {'Q', 'U', 8, 8, "'unsigned long long'"},
    {'f', 'R', 4, 4, "'float'"},
    {'d', 'R', 8, 8, "'double'"},
    {'g', 'R', 16, 0, "'long double'"},
    {'O', 'O', 8, 8, "Python object"},
    {'s', 'S', 1, 1, "a string"},
    {'p', 'S', 1, 1, "a string"},
};

/// "Z" followed by the floating code: twice its sizes.
constexpr format_code complex_codes[] = {
    {'f', 'Z', 8, 8, "'complex float'"},
    {'d', 'Z', 16, 16, "'complex double'"},
    {'g', 'Z', 32, 0, "'complex long double'"},
};

const format_code* find_code(const format_code* first, const format_code* last, char code) noexcept {
    for (; first != last; ++first)
        if (first->code == code) return first;
    return nullptr;
}

const format_code* find_plain(char code) noexcept {
    return code == '\0' ? nullptr : find_code(std::begin(plain_codes), std::end(plain_codes), code);
}

const format_code* find_complex(char code) noexcept {
    return code == '\0' ? nullptr
                        : find_code(std::begin(complex_codes), std::end(complex_codes), code);
}

constexpr Py_ssize_t size_limit = std::numeric_limits<Py_ssize_t>::max();

/// Structs are read recursively: the nesting is bounded so that no format
/// text can exhaust the stack.
constexpr int max_struct_depth = 256;

Py_ssize_t saturating_add(Py_ssize_t a, Py_ssize_t b) noexcept {
    Py_ssize_t sum;
    return __builtin_add_overflow(a, b, &sum) ? size_limit : sum;
}

Py_ssize_t saturating_multiply(Py_ssize_t a, Py_ssize_t b) noexcept {
    Py_ssize_t product;
    return __builtin_mul_overflow(a, b, &product) ? size_limit : product;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_shape_blank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool fail_character(const char* text, char c) noexcept {
    PyErr_Format(PyExc_ValueError, text, static_cast<int>(static_cast<unsigned char>(c)));
    return false;
}

/// Where a run of the text stopped.
enum class stop { end, close, error };

/// Reads one format text, left to right, keeping the size mode, the pending
/// count and the byte position of the single element that a slot holds.
class format_reader {
public:
    format_reader(const char* text, const element_type& type) noexcept : at_(text), type_(type) {}

    bool read() noexcept {
        switch (read_sequence()) {
        case stop::error: return false;
        case stop::close: return true;  // a "}" outside a struct accepts what was read
        case stop::end: break;
        }
        if (matched_) return true;
        PyErr_Format(PyExc_ValueError, "Buffer dtype mismatch, expected %s%s%s but got %s", "'",
                     type_.name, "'", "end");
        return false;
    }

private:
    /// Reads up to the end of the text or a "}", which completes the
    /// pending element first.
    stop read_sequence() noexcept {
        for (;;) {
            const char c = *at_;
            switch (c) {
            case '\0': return complete_element() ? stop::end : stop::error;
            case ' ': case '\r': case '\n': ++at_; break;
            case '@': case '^': standard_sizes_ = false; ++at_; break;
            case '=': case '<': standard_sizes_ = true; ++at_; break;
            case '>': case '!':
                fail(PyExc_ValueError, "Big-endian buffer not supported on little-endian compiler");
                return stop::error;
            case '}': ++at_; return complete_element() ? stop::close : stop::error;
            case ':': skip_name(); break;
            case 'x':
                if (!complete_element()) return stop::error;
                if (!silent_) position_ = saturating_add(position_, count_);
                count_ = 1;
                ++at_;
                break;
            case 'T':
                if (!complete_element()) return stop::error;
                if (at_[1] != '{') {
                    fail(PyExc_ValueError, "Buffer acquisition: Expected '{' after 'T'");
                    return stop::error;
                }
                at_ += 2;
                switch (read_struct()) {
                case stop::error: return stop::error;
                case stop::end: return stop::end;
                case stop::close: break;
                }
                break;
            case '(':
                if (!complete_element() || !read_shape()) return stop::error;
                break;
            case 'Z': {
                const format_code* code = find_complex(at_[1]);
                if (code == nullptr) {
                    fail_character("Unexpected format string character: '%c'", 'Z');
                    return stop::error;
                }
                if (!start_element(code)) return stop::error;
                at_ += 2;
                break;
            }
            default:
                if (is_digit(c)) {
                    count_ = read_number();
                } else if (const format_code* code = find_plain(c)) {
                    if (!start_element(code)) return stop::error;
                    ++at_;
                } else {
                    fail_character("Does not understand character buffer dtype format string ('%c')",
                                   c);
                    return stop::error;
                }
            }
        }
    }

    /// A field name between colons; an unclosed name runs to the end of the text.
    void skip_name() noexcept {
        const char* close = std::strchr(at_ + 1, ':');
        at_ = close != nullptr ? close + 1 : at_ + std::strlen(at_);
    }

    Py_ssize_t read_number() noexcept {
        Py_ssize_t value = 0;
        for (; is_digit(*at_); ++at_) value = saturating_add(saturating_multiply(value, 10), *at_ - '0');
        return value;
    }

    /// The contents of "T{...}", read once per count. Once the first pass
    /// has shown whether the contents hold an element, further passes either
    /// fail on that element or only move the position by the same pads.
    stop read_struct() noexcept {
        if (depth_ == max_struct_depth) {
            fail(PyExc_ValueError, "Buffer format nests structs too deeply");
            return stop::error;
        }
        ++depth_;
        const Py_ssize_t repeats = count_;
        count_ = 1;
        const char* contents = at_;
        const bool outer_silent = silent_;
        const bool outer_sizes = standard_sizes_;
        const Py_ssize_t outer_position = position_;
        const Py_ssize_t outer_elements = elements_;
        silent_ = outer_silent || repeats == 0;
        stop result = read_sequence();
        if (repeats == 0) {
            silent_ = outer_silent;
            standard_sizes_ = outer_sizes;
            position_ = outer_position;
            elements_ = outer_elements;
        }
        for (Py_ssize_t pass = 1; pass < repeats && result == stop::close; ++pass) {
            if (elements_ == outer_elements) {
                const Py_ssize_t moved = position_ - outer_position;
                position_ = saturating_add(position_, saturating_multiply(moved, repeats - pass));
                break;
            }
            at_ = contents;
            result = read_sequence();
        }
        count_ = 1;
        --depth_;
        return result;
    }

    /// "(" shape ")": no element type has one, so only "()" passes.
    bool read_shape() noexcept {
        if (count_ != 1) return fail(PyExc_ValueError, "Cannot handle repeated arrays in format string");
        ++at_;
        int numbers = 0;
        for (;;) {
            while (is_shape_blank(*at_)) ++at_;
            if (*at_ == '\0') {
                if (numbers == 0) return fail(PyExc_ValueError, "Unexpected end of format string, expected ')'");
                break;
            }
            if (*at_ == ')') {
                ++at_;
                break;
            }
            if (!is_digit(*at_))
                return fail_character(
                    "Does not understand character buffer dtype format string ('%c')", *at_);
            read_number();
            ++numbers;
            while (is_shape_blank(*at_)) ++at_;
            if (*at_ == ')') {
                ++at_;
                break;
            }
            if (*at_ != ',') return fail_character("Expected a comma in format string, got '%c'", *at_);
            ++at_;
        }
        if (numbers == 0) return true;
        PyErr_Format(PyExc_ValueError, "Expected %d dimension(s), got %d", 0, numbers);
        return false;
    }

    /// A code completes the element before it and becomes the pending one.
    bool start_element(const format_code* code) noexcept {
        if (!complete_element()) return false;
        pending_ = code;
        pending_count_ = count_;
        pending_standard_ = standard_sizes_;
        count_ = 1;
        return true;
    }

    /// Matches the pending element(s): the first against the slot, any further
    /// one is an error.
    bool complete_element() noexcept {
        const format_code* code = pending_;
        const Py_ssize_t count = pending_count_;
        pending_ = nullptr;
        if (code == nullptr || count == 0 || silent_) return true;
        elements_ = saturating_add(elements_, count);
        if (matched_) return fail_further(code);
        if (!match_first(code)) return false;
        matched_ = true;
        return count == 1 || fail_further(code);
    }

    bool match_first(const format_code* code) noexcept {
        const Py_ssize_t size = pending_standard_ ? code->standard_size : code->native_size;
        const bool same_group =
            code->group == type_.group || code->group == 'C' || type_.group == 'C';
        if (size == 0 || size != type_.size || !same_group) {
            PyErr_Format(PyExc_ValueError, "Buffer dtype mismatch, expected %s%s%s but got %s", "'",
                         type_.name, "'", code->description);
            return false;
        }
        if (!pending_standard_) {
            const Py_ssize_t alignment = code->group == 'Z' ? code->native_size / 2 : code->native_size;
            position_ = saturating_multiply(saturating_add(position_, alignment - 1) / alignment,
                                            alignment);
        }
        if (position_ == 0) return true;
        PyErr_Format(PyExc_ValueError,
                     "Buffer dtype mismatch; next field is at offset %zd but %zd expected", position_,
                     Py_ssize_t{0});
        return false;
    }

    bool fail_further(const format_code* code) noexcept {
        PyErr_Format(PyExc_ValueError, "Buffer dtype mismatch, expected %s%s%s but got %s", "", "end",
                     "", code->description);
        return false;
    }

    const char* at_;
    const element_type& type_;
    bool standard_sizes_ = false;
    Py_ssize_t count_ = 1;
    Py_ssize_t position_ = 0;
    bool matched_ = false;
    int depth_ = 0;             ///< structs open around the reading position
    bool silent_ = false;       ///< inside a struct read zero times: nothing counts
    Py_ssize_t elements_ = 0;   ///< elements completed so far
    const format_code* pending_ = nullptr;
    Py_ssize_t pending_count_ = 0;
    bool pending_standard_ = false;
};

}  // namespace

bool check_buffer_format(const char* format, const element_type& type) noexcept {
    return format_reader(format, type).read();
}

}  // namespace vantrel::basicrank
