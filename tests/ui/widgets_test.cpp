// The shared touch widgets: what the number pad takes, the text keyboard's layouts, the row chooser's rules and
// the link pop-up's pages and links. Driven through their keys, offscreen.

#include "fakes/scripted_prompts.h"
#include "support/accessibility.h"
#include "ui/helper_popup.h"
#include "ui/key_board.h"
#include "ui/row_chooser.h"
#include "ui/virtual_board.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

TEST(NumberPad, TakesDigitsAndThePlainModesMarksOnly)
{
    // Each case is one key tried against the pad: the character, whether the pad is in weighed
    // mode, the text already in the field, and whether key_board_accepts is expected to take it.
    struct Case
    {
        QChar c;
        bool weighed;
        QString current;
        bool taken;
    };
    // In plain mode the pad takes ASCII digits and the marks @, ^ and ; but refuses letters, the
    // dot and the minus. In weighed mode it takes one decimal separator after "1", refuses a
    // second one after "1,5", and refuses the plain-mode marks. The Arabic-Indic digit case shows
    // that only ASCII digits count.
    const Case cases[] = {
        {u'7', false, {}, true},
        {u'@', false, {}, true},
        {u'^', false, {}, true},
        {u';', false, {}, true},
        {u'a', false, {}, false},
        {u'.', false, {}, false},
        {u'-', false, {}, false},
        {u'ж', false, {}, false},
        {u'.', true, QStringLiteral("1"), true},
        {u',', true, QStringLiteral("1"), true},
        {u'.', true, QStringLiteral("1,5"), false},
        {u'@', true, {}, false},
        {QChar(0x0663), false, {}, false}, // an Arabic-Indic digit
    };
    for (const Case &c : cases)
        EXPECT_EQ(key_board_accepts(c.c, c.weighed, c.current), c.taken)
            << QString(c.c).toStdString() << " weighed=" << c.weighed;
}

TEST(NumberPad, KeysBuildTheTextAndTheScalesReplaceIt)
{
    int reads = 0;
    // The reader lambda counts its calls and always returns the same reading, so the test can
    // check that the scales are read once per press of the asterisk key.
    TFM_KEY_BOARD pad(QStringLiteral("Введите количество"), QStringLiteral("1"), false, true, [&] {
        ++reads;
        return std::optional<QString>(QStringLiteral("1.235"));
    });
    // Traced from the initial "1": "0" replaces it, giving "0". Then "." gives "0.", and "5" gives
    // "0.5". The second "." and the "x" are refused. "back" drops the 5, leaving "0.", and "7"
    // gives "0.7".
    for (const char *key : {"0", ".", "5", ".", "x", "back", "7"})
        pad.press(QString::fromLatin1(key));
    EXPECT_EQ(pad.edit()->text(), QStringLiteral("0.7")) << "the first key replaced the initial value";
    // The asterisk key swaps the whole field for the reading instead of appending it.
    QTest::keyClick(&pad, Qt::Key_Asterisk, Qt::NoModifier);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(pad.edit()->text(), QStringLiteral("1.235"));
    QTest::keyClick(&pad, Qt::Key_Return);
    ASSERT_TRUE(pad.result());
    EXPECT_EQ(*pad.result(), QStringLiteral("1.235"));
    // The failure message lists every control that unnamed_controls reports, so a failing run
    // shows which ones they are.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&pad).isEmpty())
        << velmora::testing::unnamed_controls(&pad).join(u'\n').toStdString();

    // Typing "12a#" leaves "12#": the letter is dropped, the digits and # are kept, and the field
    // echoes as a password.
    TFM_KEY_BOARD secret(QStringLiteral("Пароль"), {}, true, false, {});
    QTest::keyClicks(&secret, QStringLiteral("12a#"));
    EXPECT_EQ(secret.edit()->text(), QStringLiteral("12#"));
    EXPECT_EQ(secret.edit()->echoMode(), QLineEdit::Password);
    QTest::keyClick(&secret, Qt::Key_Escape);
    EXPECT_FALSE(secret.result()) << "a cancel is not a value";
}

TEST(NumberPad, PromptResultsKeepCancelApartFromAValue)
{
    velmora::testing::ScriptedPrompts prompts;
    // The three answers are used in order. "2,5" comes back with a dot as "2.5". The empty answer
    // falls back to the initial "1". The nullopt is a cancel, which yields no value at all.
    prompts.value_answers = {QStringLiteral("2,5"), QString(), std::nullopt};
    EXPECT_EQ(prompts.ask_value(QStringLiteral("1"), false, QStringLiteral("Кол-во")), QStringLiteral("2.5"));
    EXPECT_EQ(prompts.ask_value(QStringLiteral("1"), false, QStringLiteral("Кол-во")), QStringLiteral("1"))
        << "an empty confirmation gives the initial value";
    EXPECT_FALSE(prompts.ask_value(QStringLiteral("1"), false, QStringLiteral("Кол-во")));
}

TEST(TextKeyboard, SwitchesLayoutsAndTypesWhatIsTouched)
{
    // Unlike the number pad, the first key here appends to the initial "Без " instead of replacing
    // it.
    TFM_VIRTUAL_BOARD board(QStringLiteral("Примечание"), QStringLiteral("Без "), false);
    auto language = board.findChild<QPushButton *>(QStringLiteral("btn_language"));
    ASSERT_NE(language, nullptr);
    // The language button names the layout it would switch to, so its text flips to the other
    // language after the click while russian() turns false.
    EXPECT_EQ(language->text(), QStringLiteral("Сменить язык: АНГЛИСКИЙ"));
    board.press(QStringLiteral("л"));
    board.press(QStringLiteral("shift"));
    board.press(QStringLiteral("Ь"));
    board.press(QStringLiteral("shift"));
    board.press(QStringLiteral("space"));
    language->click();
    EXPECT_EQ(language->text(), QStringLiteral("Сменить язык: РУССКИЙ"));
    EXPECT_FALSE(board.russian());
    // Only visible one-letter keys are gathered, so the check sees which layout is actually on
    // screen and not the hidden one.
    QStringList shown;
    for (QPushButton *b : board.findChildren<QPushButton *>())
        if (b->isVisibleTo(&board) && b->text().size() == 1)
            shown << b->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("q")));
    EXPECT_FALSE(shown.contains(QStringLiteral("й")));
    // "q" is typed and removed by "back", then "x" is typed, giving "Без лЬ " plus "x" as the
    // expected text.
    board.press(QStringLiteral("q"));
    board.press(QStringLiteral("back"));
    board.press(QStringLiteral("x"));
    EXPECT_EQ(board.edit()->text(), QStringLiteral("Без лЬ x"));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&board).isEmpty())
        << velmora::testing::unnamed_controls(&board).join(u'\n').toStdString();
    QTest::keyClick(&board, Qt::Key_Return);
    EXPECT_EQ(board.result(), QStringLiteral("Без лЬ x"));
    // Both layouts are checked against the twelve-key row limit.
    for (bool russian : {true, false})
        for (const QString &row : keyboard_rows(russian))
            EXPECT_LE(row.size(), 12) << "twelve keys a row";
}

// A single discount row and a single note row are both answered with row 0 without showing
// anything, which is why row_choices stays empty.
TEST(RowChooser, SingleDiscountOrNoteIsTakenWithoutAsking)
{
    velmora::testing::ScriptedPrompts prompts;
    Prompts::RowChoice discount;
    discount.first_field = QStringLiteral("discount_name");
    discount.headers = {QStringLiteral("Скидка"), QStringLiteral("%")};
    discount.rows = {{QStringLiteral("Постоянный гость"), QStringLiteral("10")}};
    EXPECT_EQ(prompts.choose_row(discount), 0);
    Prompts::RowChoice note;
    note.headers = {QStringLiteral("Примечание")};
    note.rows = {{QStringLiteral("Без лука")}};
    EXPECT_EQ(prompts.choose_row(note), 0);
    EXPECT_TRUE(prompts.row_choices.empty()) << "nothing was shown";

    Prompts::RowChoice sizes;
    sizes.headers = {QStringLiteral("Ед. Изм"), QStringLiteral("Цена")};
    sizes.rows = {{QStringLiteral("0,5 л"), QStringLiteral("560.50")}};
    // The size list is asked even with one row. Its scripted answers are a cancel and then an
    // index past the only row, and both are expected to give no choice.
    prompts.row_answers = {std::nullopt, 5};
    EXPECT_FALSE(prompts.choose_row(sizes)) << "one size is still asked, and may be cancelled";
    EXPECT_FALSE(prompts.choose_row(sizes)) << "an answer outside the rows is no choice";
    EXPECT_FALSE(prompts.choose_row(Prompts::RowChoice{})) << "nothing to choose from";

    Prompts::RowChoice types;
    types.first_field = QStringLiteral("price_type_name");
    types.headers = {QStringLiteral("Тип цены"), QStringLiteral("Цена")};
    types.rows = {{QStringLiteral("Опт"), QStringLiteral("1")}, {QStringLiteral("Розница"), QStringLiteral("2")}};
    types.current = 1;
    // Because first_field is price_type_name, the grid shows only the name column. Setting current
    // to 1 starts the cursor on the second row, so Return alone returns 1.
    TFM_MULTIPLE_CHOOSE_DISC_ITEM dialog(types);
    EXPECT_EQ(dialog.grid()->columnCount(), 1) << "a price-type list shows its names only";
    EXPECT_EQ(dialog.grid()->currentRow(), 1);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), 1);

    // A row selected without moving the current cell (as assistive technology selects) is the choice.
    TFM_MULTIPLE_CHOOSE_DISC_ITEM again(types);
    ASSERT_EQ(again.grid()->currentRow(), 1);
    // The selection moves to row 0 while the current cell stays on row 1, and the result is 0, so
    // a selected row wins over the current cell.
    again.grid()->selectionModel()->select(again.grid()->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&again, Qt::Key_Return);
    EXPECT_EQ(again.result(), 0);
}

TEST(LinkPopup, PagesAndOnlyWebLinksOpen)
{
    THelper helper;
    QList<QUrl> opened;
    // The opener is replaced by a lambda that records each URL, so the test sees which links would
    // open.
    helper.opener = [&](const QUrl &url) { opened.append(url); };
    helper.show_texts({QStringLiteral("<a href=\"https://velmora.kz/help\">Справка</a>"), QStringLiteral("Вторая")},
                      QPoint(10, 10));
    EXPECT_EQ(helper.position_label()->text(), QStringLiteral("1 of 2"));
    EXPECT_TRUE(helper.hide_timer().isActive());
    EXPECT_EQ(helper.hide_timer().interval(), 2000);
    // Page 5 is past the end and lands on the last page, which is page 2 of 2.
    helper.show_page(5);
    EXPECT_EQ(helper.position_label()->text(), QStringLiteral("2 of 2"));
    // Of these links only the https one with a host reaches the opener. The file, javascript,
    // mailto, custom-scheme, hostless and share-path links are all ignored.
    emit helper.text_label()->linkActivated(QStringLiteral("https://velmora.kz/help"));
    emit helper.text_label()->linkActivated(QStringLiteral("file:///etc/passwd"));
    emit helper.text_label()->linkActivated(QStringLiteral("javascript:alert(1)"));
    emit helper.text_label()->linkActivated(QStringLiteral("mailto:help@velmora.kz"));
    emit helper.text_label()->linkActivated(QStringLiteral("ms-settings:network"));
    emit helper.text_label()->linkActivated(QStringLiteral("https:///no-host"));
    emit helper.text_label()->linkActivated(QStringLiteral("\\\\server\\share\\run.exe"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://velmora.kz/help")));
    EXPECT_FALSE(helper.isVisible()) << "a touched link hides the pop-up";
    // An upper-case scheme is still taken as web, and the recorded URL compares equal to the
    // lower-case form because QUrl normalises the scheme.
    emit helper.text_label()->linkActivated(QStringLiteral("HTTP://velmora.kz/price"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("http://velmora.kz/price")));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&helper).isEmpty());
}
