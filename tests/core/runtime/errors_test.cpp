#include "core/host/host.h"
#include "core/runtime/errors.h"
#include "core/runtime/program_thread.h"
#include "test_support.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct ErrorsTest : ::testing::Test {
    void SetUp() override { reset_host(); }
};

TEST_F(ErrorsTest, FirstErrorWinsAndSetsEventPending) {
    raise_error(5);
    raise_error(53);
    EXPECT_EQ(host_state.pending_error.load(), 5u);
    EXPECT_EQ(host_state.event_pending.load(), 1);
}

TEST_F(ErrorsTest, NumbersBelowOneBecomeFive) {
    for (int n : {0, -1, -100000}) {
        reset_host();
        raise_error(n);
        EXPECT_EQ(host_state.pending_error.load(), 5u) << n;
    }
}

TEST_F(ErrorsTest, ErrorTexts) {
    struct Case {
        std::uint32_t number;
        const char* text;
    };
    const Case cases[] = {
        {5, "Illegal function call"}, {52, "Bad file name or number"}, {53, "File not found"},
        {54, "Bad file mode"},        {55, "File already open"},       {63, "Bad record number"},
        {68, "Device unavailable"},   {70, "Permission denied"},       {75, "Path/File access error"},
        {76, "Path not found"},       {99, "Unprintable error"},       {1, "Unprintable error"}};
    for (const Case& c : cases) EXPECT_STREQ(error_text(c.number), c.text) << c.number;
}

// The box's title and three lines for known and unknown numbers; Yes goes on with the next statement.
TEST_F(ErrorsTest, ReportShowsLineTextAndAsksToContinue) {
    struct Case {
        std::int32_t number;
        std::int32_t line;
        const char* title;
        const char* text;
    };
    const Case cases[] = {{53, 84, "Unhandled Error #53", "Line:84\nFile not found\nContinue?"},
                          {75, 416, "Unhandled Error #75", "Line:416\nPath/File access error\nContinue?"},
                          {99, 7, "Unhandled Error #99", "Line:7\nUnprintable error\nContinue?"},
                          {0, 0, "Unhandled Error #5", "Line:0\nIllegal function call\nContinue?"}};
    for (const Case& c : cases) {
        reset_host();
        raise_error(c.number);
        checkpoint(c.line);
        ASSERT_EQ(recorded_boxes.size(), 1u) << c.number;
        EXPECT_EQ(recorded_boxes[0].title, c.title);
        EXPECT_EQ(recorded_boxes[0].text, c.text);
        EXPECT_EQ(recorded_boxes[0].buttons, MessageButtons::yes_no);
        EXPECT_EQ(host_state.pending_error.load(), 0u) << c.number;
        EXPECT_EQ(host_state.event_pending.load(), 0) << c.number;
        EXPECT_EQ(last_error_line(), std::uint32_t(c.line)) << c.number;
    }
}

TEST_F(ErrorsTest, NoAnswerFromTheBoxContinues) {
    box_answers.push_back(MessageAnswer::none);
    raise_error(75);
    checkpoint(416);
    EXPECT_EQ(host_state.pending_error.load(), 0u);
    EXPECT_EQ(host_state.end_requested.load(), 0);
}

TEST_F(ErrorsTest, AnsweringNoRequestsTheEndAndParks) {
    box_answers.push_back(MessageAnswer::no);
    raise_error(53);
    // The program thread parks for good, so this runs in a child process.
    EXPECT_EXIT(
        {
            std::thread program([] { checkpoint(400); });
            while ((host_state.shutdown_acks.load() & 1) == 0) std::this_thread::yield();
            std::_Exit(host_state.end_requested.load() == 1 && host_state.pending_error.load() == 53 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ErrorsTest, AfterStatementChecksOnlyWhenAnEventIsPending) {
    after_statement(3);
    EXPECT_TRUE(recorded_boxes.empty());
    raise_error(52);
    after_statement(3);
    EXPECT_EQ(recorded_boxes.size(), 1u);
}

TEST_F(ErrorsTest, CriticalMessages) {
    struct Case {
        int number;
        const char* text;
        const char* title;
    };
    const Case cases[] = {{11, "Division by zero", "Critical Error"},
                          {257, "Out of memory", "Critical Error #1"},
                          {502, "Out of memory", "Critical Error #2"},
                          {516, "Out of memory", "Critical Error #16"},
                          {518, "Out of memory", "Critical Error #18"}};
    for (const Case& c : cases) {
        std::string text, title;
        ASSERT_TRUE(critical_error_message(c.number, text, title)) << c.number;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(title, c.title);
    }
    std::string text, title;
    for (int n : {10, 12, 256, 501, 519}) EXPECT_FALSE(critical_error_message(n, text, title)) << n;
}

// Where no box can be shown (a front end without one) the report goes to standard error, title
// then text, and the critical error still ends with its status.
TEST_F(ErrorsTest, CriticalErrorWithoutABoxIsSaidOnStandardErrorAndEndsWithItsStatus) {
    EXPECT_EXIT(
        {
            static FrontEnd no_box = test_front_end;
            no_box.wake = nullptr;
            the_front_end = &no_box;
            raise_error(517);
        },
        ::testing::ExitedWithCode(exit_critical_error), "Critical Error #17\nOut of memory\n");
}

// On the virtual clock the checkpoint's sleeps run the hook, so the test sees the hold itself:
// every sleep while paused is one more round of the holding loop, and Pause released ends it.
TEST_F(ErrorsTest, PauseHoldsTheCheckpointUntilResumed) {
    install_virtual_clock();
    host_state.paused = 1;
    int sleeps_while_paused = 0;
    virtual_clock.on_sleep = [&](int ms) {
        EXPECT_EQ(ms, 10);
        if (++sleeps_while_paused == 50) host_state.paused = 0;
    };
    raise_error(53);
    checkpoint(21);
    remove_virtual_clock();
    EXPECT_EQ(sleeps_while_paused, 50);
    EXPECT_EQ(virtual_clock.now.load(), 500);
    // The error waits for the pause to end, then is reported at the line held.
    ASSERT_EQ(recorded_boxes.size(), 1u);
    EXPECT_EQ(recorded_boxes[0].text, "Line:21\nFile not found\nContinue?");
}

} // namespace
