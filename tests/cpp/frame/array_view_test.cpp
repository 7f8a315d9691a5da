// acquire_view and release_view against an exporter that describes its
// buffer exactly as each test says, including layouts no real array has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/array_view.h"
#include "frame/view_owner.h"
#include "frame_test_support.h"

namespace vantrel::basicrank::testing {
namespace {

// One exporter description, the axis count asked for, and the expected error as "Type: message".
struct layout_case {
    const char* label;
    buffer_description buffer;
    int axes;
    std::string error;  ///< "" when the acquisition succeeds
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.label; }

// Every field not passed keeps buffer_description's default.
buffer_description described(std::vector<Py_ssize_t> shape, std::vector<Py_ssize_t> strides,
                             std::vector<Py_ssize_t> suboffsets = {}) {
    buffer_description d;
    d.shape = std::move(shape);
    d.strides = std::move(strides);
    d.suboffsets = std::move(suboffsets);
    return d;
}

// Shared by both cases whose last-axis stride is not the item size.
const std::string not_same_dimension =
    "ValueError: Buffer and memoryview are not contiguous in the same dimension.";

// An axis of extent 1 may have any stride, and an empty array passes even with indirect
// suboffsets; the labels of the later rows name which check must fail first.
const layout_case layout_cases[] = {
    {"dense", described({2, 3}, {3, 1}), 2, ""},
    {"no strides", described({2, 3}, {}), 2, ""},
    {"extent 1 with any stride", described({1, 3}, {-77, 1}), 2, ""},
    {"empty skips layout", described({0, 3}, {5, 7}, {0, 0}), 2, ""},
    {"suboffsets all negative", described({2, 3}, {3, 1}, {-1, -1}), 2, ""},
    {"last stride not the item size", described({2, 3}, {6, 2}), 2, not_same_dimension},
    {"stride below the item size", described({2, 3}, {0, 1}), 2, not_same_dimension},
    {"negative stride", described({2, 3}, {-3, 1}), 2, "ValueError: Buffer not C contiguous."},
    {"padded rows", described({2, 3}, {4, 1}), 2, "ValueError: Buffer not C contiguous."},
    {"indirect axis", described({2, 3}, {3, 1}, {-1, 0}), 2,
     "ValueError: Buffer not compatible with direct access in dimension 1."},
    {"indirect axis of extent 1", described({1, 1}, {1, 1}, {0, -1}), 2,
     "ValueError: Buffer not compatible with direct access in dimension 0."},
    {"suboffsets without strides", described({2, 3}, {}, {-1, -1}), 2,
     "ValueError: Buffer exposes suboffsets but no strides"},
    {"axes before format", [] {
         // The format is also wrong, but the axis count (3 asked, 2 given) is reported first.
         buffer_description d = described({2, 3}, {3, 1});
         d.format = "e";
         return d;
     }(), 3, "ValueError: Buffer has wrong number of dimensions (expected 3, got 2)"},
    {"no shape counts as one axis", [] {
         // An exporter that gives no shape counts as one axis.
         buffer_description d = described({2, 3}, {3, 1});
         d.has_shape = false;
         return d;
     }(), 2, "ValueError: Buffer has wrong number of dimensions (expected 2, got 1)"},
    {"format before item size", [] {
         // Format and item size are both wrong; the format mismatch is reported.
         buffer_description d = described({2, 3}, {3, 1});
         d.format = "b";
         d.itemsize = 2;
         return d;
     }(), 2, "ValueError: Buffer dtype mismatch, expected 'uint8_t' but got 'signed char'"},
    {"item size before layout", [] {
         // The strides are not C-contiguous either, but the item size is reported first.
         buffer_description d = described({2, 3}, {7, 5});
         d.itemsize = 2;
         return d;
     }(), 2, "ValueError: Item size of buffer (2 bytes) does not match size of 'uint8_t' (1 byte)"},
    {"read-only refused by the exporter", [] {
         // The exporter refuses the writable request itself, so its own BufferError comes back
         // unchanged.
         buffer_description d = described({2, 3}, {3, 1});
         d.readonly = true;
         return d;
     }(), 2, "BufferError: test exporter is read-only"},
};

class array_view_acquisition : public ::testing::TestWithParam<layout_case> {};

TEST_P(array_view_acquisition, tests_in_order_and_holds_nothing_after_failure) {
    const layout_case& c = GetParam();
    PyObject* exporter = make_exporter(c.buffer);
    // Taken before acquisition, so the test can show that neither success nor failure leaves an
    // extra reference.
    const Py_ssize_t references = Py_REFCNT(exporter);
    array_view view;
    // true asks for write access; the read-only test below passes false.
    const bool acquired = acquire_view(exporter, uint8_element, c.axes, true, view);
    EXPECT_EQ(take_error(), c.error);
    EXPECT_EQ(acquired, c.error.empty());
    // Every row, failing or not, makes the same request of the exporter; the request without write
    // access gives a different value.
    EXPECT_EQ(last_request(exporter), 0x3d);
    if (acquired) {
        EXPECT_EQ(live_exports(exporter), 1);
        // The number passed is the one the message shows if the acquisition count is broken.
        release_view(view, __LINE__);
        // Release clears the owner, so the record no longer refers to the buffer.
        EXPECT_EQ(view.owner, nullptr);
    }
    EXPECT_EQ(live_exports(exporter), 0);
    EXPECT_EQ(Py_REFCNT(exporter), references);
    Py_DECREF(exporter);
}

INSTANTIATE_TEST_SUITE_P(table, array_view_acquisition, ::testing::ValuesIn(layout_cases));

// The owner is a view_owner that holds the exporter, counts one acquisition and keeps the buffer
// whose data the record points at.
TEST(array_view_acquisition, record_copies_the_buffer_and_zeroes_unused_axes) {
    buffer_description d = described({2, 3, 4}, {48, 16, 4}, {-1, -1, -1});
    d.format = "f";
    d.itemsize = 4;
    PyObject* exporter = make_exporter(d);
    array_view view;
    ASSERT_TRUE(acquire_view(exporter, float32_element, 3, true, view));
    auto* owner = reinterpret_cast<view_owner*>(view.owner);
    EXPECT_EQ(Py_TYPE(view.owner), &view_owner_type);
    EXPECT_EQ(owner->argument, exporter);
    EXPECT_EQ(owner->acquisitions, 1);
    EXPECT_EQ(view.data, owner->buffer.buf);
    // Eight entries with only three given; the rest are zero, so the record's axes past the
    // requested three must be zero.
    const Py_ssize_t extents[8] = {2, 3, 4};
    const Py_ssize_t strides[8] = {48, 16, 4};
    const Py_ssize_t suboffsets[8] = {-1, -1, -1};
    for (int axis = 0; axis < 8; ++axis) {
        EXPECT_EQ(view.extents[axis], extents[axis]) << axis;
        EXPECT_EQ(view.strides[axis], strides[axis]) << axis;
        EXPECT_EQ(view.suboffsets[axis], suboffsets[axis]) << axis;
    }
    release_view(view, __LINE__);
    Py_DECREF(exporter);
}

// With no strides given, C strides come from the item size 2: 5 * 2 = 10 and 3 * 10 = 30;
// suboffsets are -1 on used axes and 0 past them.
TEST(array_view_acquisition, buffer_without_strides_gets_c_strides_and_no_suboffsets) {
    buffer_description d = described({2, 3, 5}, {});
    d.format = "H";
    d.itemsize = 2;
    PyObject* exporter = make_exporter(d);
    array_view view;
    ASSERT_TRUE(acquire_view(exporter, uint16_element, 3, true, view));
    EXPECT_EQ(view.strides[0], 30);
    EXPECT_EQ(view.strides[1], 10);
    EXPECT_EQ(view.strides[2], 2);
    EXPECT_EQ(view.suboffsets[0], -1);
    EXPECT_EQ(view.suboffsets[2], -1);
    EXPECT_EQ(view.suboffsets[3], 0);
    release_view(view, __LINE__);
    Py_DECREF(exporter);
}

// Without write access a read-only exporter is accepted.
TEST(array_view_acquisition, trial_request_does_not_ask_for_write_access) {
    buffer_description d = described({2, 3}, {3, 1});
    d.readonly = true;
    PyObject* exporter = make_exporter(d);
    array_view view;
    ASSERT_TRUE(acquire_view(exporter, uint8_element, 2, false, view));
    EXPECT_EQ(last_request(exporter), 0x3c);
    release_view(view, __LINE__);
    EXPECT_EQ(live_exports(exporter), 0);
    Py_DECREF(exporter);
}

// data is preset to a non-null address to show that acquiring None overwrites it.
TEST(array_view_acquisition, none_gives_the_empty_record_and_needs_no_release) {
    array_view view;
    view.data = reinterpret_cast<char*>(&view);
    ASSERT_TRUE(acquire_view(Py_None, uint8_element, 2, true, view));
    EXPECT_EQ(view.owner, Py_None);
    const array_view empty{};
    // Compares every byte after owner against a value-initialised record.
    EXPECT_EQ(std::memcmp(&view.data, &empty.data, sizeof(array_view) - sizeof(PyObject*)), 0);
    // Releasing the None record leaves its owner as None.
    release_view(view, __LINE__);
    EXPECT_EQ(view.owner, Py_None);
}

// An object without a buffer gets the interpreter's own TypeError, passed through unchanged.
TEST(array_view_acquisition, object_without_buffer_raises_the_interpreter_type_error) {
    PyObject* number = PyLong_FromLong(3);
    array_view view;
    EXPECT_FALSE(acquire_view(number, uint8_element, 2, true, view));
    EXPECT_EQ(take_error(), "TypeError: a bytes-like object is required, not 'int'");
    Py_DECREF(number);
}

// Two acquisitions of one exporter, with different element types, each get their own owner and
// their own export.
TEST(array_view_acquisition, each_acquisition_has_its_own_owner) {
    PyObject* exporter = make_exporter(described({2, 3}, {3, 1}));
    array_view first, second;
    ASSERT_TRUE(acquire_view(exporter, uint8_element, 2, true, first));
    ASSERT_TRUE(acquire_view(exporter, char_element, 2, true, second));
    EXPECT_NE(first.owner, second.owner);
    EXPECT_EQ(live_exports(exporter), 2);
    release_view(first, __LINE__);
    EXPECT_EQ(live_exports(exporter), 1);
    release_view(second, __LINE__);
    EXPECT_EQ(live_exports(exporter), 0);
    Py_DECREF(exporter);
}

// A count of 0 at release must end the process with a message that names the number passed to
// release_view.
TEST(array_view_release_death, broken_count_ends_the_process) {
    PyObject* exporter = make_exporter(described({2, 3}, {3, 1}));
    array_view view;
    ASSERT_TRUE(acquire_view(exporter, uint8_element, 2, true, view));
    reinterpret_cast<view_owner*>(view.owner)->acquisitions = 0;
    EXPECT_DEATH(release_view(view, 4242), "Acquisition count is 0 \\(line 4242\\)");
    // EXPECT_DEATH runs the release in a child process, so here the view is still acquired;
    // restoring the count lets a normal release drop the export.
    reinterpret_cast<view_owner*>(view.owner)->acquisitions = 1;
    release_view(view, __LINE__);
    Py_DECREF(exporter);
}

}  // namespace
}  // namespace vantrel::basicrank::testing
