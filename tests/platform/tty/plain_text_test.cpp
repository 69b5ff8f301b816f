// Plain lines: the news and the boxes as the text written to standard output.
#include "platform/tty/tty.h"

#include "core/runtime/message_box.h"

#include <gtest/gtest.h>

namespace {

// The text may be left out for kinds that carry none, such as erased and entered.
NewsItem item(NewsKind kind, std::string text = {}) { return {kind, std::move(text), false}; }

TEST(PlainText, NewsAsALineEditorAndALogShowIt) {
    struct Case {
        const char* what;
        std::vector<NewsItem> news;
        const char* text;
    };
    // An erase is written as "\b \b": step back, cover the character with a space, step back
    // again. It takes back typed characters only, so the prompt stays whole.
    const Case cases[] = {
        {"lines, each ended",
         {item(NewsKind::line, "your turn"), item(NewsKind::line, "CPU turn")},
         "your turn\nCPU turn\n"},
        {"a prompt, typing, an erase, the Enter",
         {item(NewsKind::prompt, "? "), item(NewsKind::typed, "x"), item(NewsKind::erased),
          item(NewsKind::typed, "m"), item(NewsKind::entered)},
         "? x\b \bm\n"},
        {"an erase with nothing typed takes back nothing of the prompt",
         {item(NewsKind::prompt, "? "), item(NewsKind::erased), item(NewsKind::typed, "a")},
         "? a"},
        {"a line while a typed line is open ends that line first",
         {item(NewsKind::prompt, "? "), item(NewsKind::typed, "a"), item(NewsKind::line, "next")},
         "? a\nnext\n"},
        {"a prompt asked again after an Enter",
         {item(NewsKind::prompt, "? "), item(NewsKind::entered), item(NewsKind::prompt, "? ")},
         "? \n? "},
    };
    for (const Case& c : cases) {
        // A new echo for each case; an open line left by one, such as "? a", would otherwise put a
        // line end before the next one's first line.
        PlainEcho echo;
        EXPECT_EQ(plain_text(c.news, echo), c.text) << c.what;
    }
}

TEST(PlainText, TheEchoCarriesOverFromOneTakeToTheNext) {
    PlainEcho echo;
    EXPECT_EQ(plain_text({item(NewsKind::prompt, "? "), item(NewsKind::typed, "x")}, echo), "? x");
    EXPECT_TRUE(echo.open);
    // Two erases but one typed character: the echo remembers from the earlier call that only the x
    // can be taken back, so the second erase writes nothing.
    EXPECT_EQ(plain_text({item(NewsKind::erased), item(NewsKind::erased)}, echo), "\b \b");
    EXPECT_EQ(plain_text({item(NewsKind::entered)}, echo), "\n");
    EXPECT_FALSE(echo.open);
}

TEST(PlainText, ABoxIsItsTitleItsLinesAndItsButtonsTheMarkedInBrackets) {
    MessageBox box = make_message_box("Line:84\nPermission denied\nContinue?", "Unhandled Error #70",
                                      MessageButtons::yes_no);
    EXPECT_EQ(plain_box_text(box), "Unhandled Error #70\nLine:84\nPermission denied\nContinue?\n[Yes] No\n");
    // The mark is an index from 0 in button order, so 1 moves the brackets from Yes to No.
    box.marked = 1;
    EXPECT_EQ(plain_buttons_text(box), "Yes [No]\n");
    EXPECT_EQ(plain_box_text(make_message_box("Division by zero", "Critical Error", MessageButtons::ok)),
              "Critical Error\nDivision by zero\n[OK]\n");
}

} // namespace
