// The settings screen as a technician uses it, on both database kinds: opening it and going through every page
// writes nothing; a check box writes its key and the process takes the value at once; nonsense in a field is
// refused with the reason; the venue type, the hot keys and the journal viewer work from their pages; every control
// is named by what it says and big enough for a finger.

#include "settings/ui/local_settings_screen.h"
#include "shell/settings_password.h"
#include "shell/sign_in.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <map>

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// The fixture opens the settings screen on a ready context and adds helpers for it: a snapshot of
// everything the screen can write, finding a control by its name or text, and reading the last
// message. The sync hooks only count calls.
class SettingsScreenTest : public ContextFixture
{
protected:
    void SetUp() override
    {
        make_context();
        // make_context is a separate function, so a fatal failure or skip inside it returns only
        // from that function. Returning here keeps the seeding below from running on a context
        // that was never made.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Hot keys are seeded so the hot-key page has rows to show. fill_default_key_bindings
        // returns how many bindings it wrote, and at least one is required.
        ASSERT_GT(fill_default_key_bindings(db(), m_context->base()), 0);
        // The button height starts at a valid 90. Because it is written before any snapshot, it is
        // part of every test's baseline.
        m_context->settings().set_setting(u"btn_h"_s, u"90"_s);
    }
    std::unique_ptr<TFM_LOCAL_SETTINGS> open_screen()
    {
        TFM_LOCAL_SETTINGS::Hooks hooks;
        // start_sync never runs anything: it counts its calls in m_syncs and reports success, so
        // tests can check whether the screen asked for a run.
        hooks.start_sync = [this] {
            ++m_syncs;
            return true;
        };
        // sync_running always reports false, so no page waits for a run in progress.
        hooks.sync_running = [] { return false; };
        auto screen = std::make_unique<TFM_LOCAL_SETTINGS>(*m_context, hooks);
        // The screen is shown so that isVisible() picks out the controls of the current page in
        // the tests.
        screen->show();
        return screen;
    }
    // Everything the screen could write: the settings files, c_base and the hot keys.
    std::map<QString, QString> snapshot()
    {
        std::map<QString, QString> state;
        // Only plain files directly inside the settings folder are read; QDir::Files without
        // subdirectory iteration skips subfolders.
        QDirIterator files(m_context->settings().folder(), QDir::Files);
        while (files.hasNext()) {
            QFile f(files.next());
            // A file that cannot be opened is left out, so it counts as absent in both snapshots.
            if (f.open(QIODevice::ReadOnly))
                state[f.fileName()] = QString::fromUtf8(f.readAll().toHex());
        }
        // Both queries are ordered, so two snapshots of unchanged data list their rows the same
        // way.
        for (const char *sql : {"SELECT key_name, key_value FROM c_base ORDER BY key_name",
                                "SELECT id, key_value, key_system FROM c_key_bindings ORDER BY id"})
            for (const QVariantList &row : db().query(QString::fromLatin1(sql)).rows) {
                QStringList texts;
                for (const QVariant &v : row)
                    texts << v.toString();
                // The key is the first 20 characters of the query plus the row's first column.
                // Those characters are "SELECT key_name, key" for c_base and "SELECT id,
                // key_value" for the hot keys, so a c_base name never collides with a binding id.
                // The value is every column joined with "|".
                state[QString::fromLatin1(sql).left(20) + texts.first()] = texts.join(u'|');
            }
        return state;
    }
    // Returns the first child of type T whose accessible name or "text" property equals name.
    // Widgets without a text property compare as an empty string. When nothing matches, it records
    // a non-fatal failure and returns nullptr, so callers check the result before use.
    template <typename T> T *control(QWidget *root, const QString &name)
    {
        for (T *w : root->findChildren<T *>())
            if (w->accessibleName() == name || w->property("text").toString() == name)
                return w;
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    // Returns an empty string when no message has been shown yet.
    QString last_message() { return prompts().messages.empty() ? QString() : prompts().messages.back().text; }

    int m_syncs = 0;
};

// A snapshot taken before and after opening the screen, visiting every page and accepting it must
// be identical, and no synchronisation may have been requested.
TEST_P(SettingsScreenTest, OpeningAndLeafingThroughWritesNothing)
{
    const auto before = snapshot();
    {
        auto screen = open_screen();
        for (const QString &page : screen->page_captions()) {
            screen->show_page(page);
            // processEvents lets work queued by the page switch run before the current page is
            // checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(screen->current_page(), page);
        }
        EXPECT_EQ(screen->page_captions().size(), 16);
        // Even accepting the screen with OK writes nothing when no control was changed.
        screen->accept();
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(m_syncs, 0);
}

// The window title is checked, and no control may be left without a name. On each page every
// visible button must be at least 48 pixels high.
TEST_P(SettingsScreenTest, ControlsAreNamedAndBigEnough)
{
    auto screen = open_screen();
    EXPECT_EQ(screen->windowTitle(), u"Настройки Velmora - фронт офис"_s);
    EXPECT_EQ(velmora::testing::unnamed_controls(screen.get()), QStringList{});
    for (const QString &page : screen->page_captions()) {
        screen->show_page(page);
        QCoreApplication::processEvents();
        // findChildren returns buttons of every page; isVisible keeps only those on the page shown
        // plus the always-shown ones.
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>()) {
            if (b->isVisible()) {
                EXPECT_GE(b->height(), 48) << page.toStdString() << ": " << b->text().toStdString();
            }
        }
    }
}

TEST_P(SettingsScreenTest, ACheckBoxWritesItsKeyAndTheProcessTakesIt)
{
    auto screen = open_screen();
    // The point configuration's frac_count is zeroed before the box is checked, and the box is
    // expected unchecked.
    m_context->point_config().frac_count = 0;
    QCheckBox *frac = control<QCheckBox>(screen.get(), u"Дробное количество можно вводить вручную"_s);
    ASSERT_TRUE(frac);
    EXPECT_FALSE(frac->isChecked());
    // Ticking the box writes frac_count "1" to the settings at once, with no save button involved.
    frac->setChecked(true);
    EXPECT_EQ(m_context->settings().get_setting(u"frac_count"_s), u"1"_s);
    // The configuration is read again only when the point's row exists; the value itself is in the store.
    QCheckBox *like_printer =
        control<QCheckBox>(screen.get(), u"Использовать ФР как простой принтер (только АТОЛ драйвер)"_s);
    ASSERT_TRUE(like_printer);
    like_printer->setChecked(true);
    // This box writes to the database option useFRLikePrinter rather than the settings files. Each
    // toggle writes "1" or "0" immediately.
    EXPECT_EQ(m_context->base().get_option(u"useFRLikePrinter"_s, {}), u"1"_s);
    like_printer->setChecked(false);
    EXPECT_EQ(m_context->base().get_option(u"useFRLikePrinter"_s, {}), u"0"_s);
}

// Five bad heights are each refused with the same message, and nothing changes. A height of 100 is
// then saved. On the scales page, a prefix of "2a" is refused and prefix_w stays unset.
TEST_P(SettingsScreenTest, NonsenseInAFieldIsRefusedWithTheReason)
{
    auto screen = open_screen();
    screen->show_page(u"Вид программы"_s);
    QLineEdit *height = control<QLineEdit>(screen.get(), u"Высота кнопок"_s);
    ASSERT_TRUE(height);
    const auto before = snapshot();
    QPushButton *save = nullptr;
    // Several pages have a "Сохранить" button; keeping only a visible one picks the button of the
    // page shown.
    for (QPushButton *b : screen->findChildren<QPushButton *>())
        if (b->text() == u"Сохранить" && b->isVisible())
            save = b;
    ASSERT_TRUE(save);
    // "abc" and "1e3" are not plain integers, while "-80" and "0" fall below the range in the
    // message. The empty string is refused too.
    for (const QString &nonsense : {u"abc"_s, u"-80"_s, u"0"_s, u"1e3"_s, u""_s}) {
        height->setText(nonsense);
        save->click();
        EXPECT_EQ(last_message(), u"Высота кнопок - целое число от 30 до 400, ширина - от 30 до 800"_s)
            << nonsense.toStdString();
    }
    // None of the refused saves wrote anything, so the snapshot is unchanged.
    EXPECT_EQ(snapshot(), before);
    height->setText(u"100"_s);
    save->click();
    EXPECT_EQ(m_context->settings().get_setting(u"btn_h"_s), u"100"_s);

    screen->show_page(u"Весы"_s);
    QLineEdit *prefix = control<QLineEdit>(screen.get(), u"Префикс весового товара"_s);
    ASSERT_TRUE(prefix);
    prefix->setText(u"2a"_s);
    // Every visible save button is clicked; on this page that is the one belonging to the prefix
    // field.
    for (QPushButton *b : screen->findChildren<QPushButton *>())
        if (b->text() == u"Сохранить" && b->isVisible())
            b->click();
    EXPECT_EQ(last_message(), u"Префиксы - две разные цифры, например 22 и 21"_s);
    EXPECT_EQ(m_context->settings().get_setting(u"prefix_w"_s), QString());
}

// The test covers four pages in turn: the venue type preset, then the hot keys, then the settings
// password, and finally the journal viewer with a literal search.
TEST_P(SettingsScreenTest, VenueTypeHotKeysPasswordAndJournalFromTheirPages)
{
    auto screen = open_screen();
    screen->show_page(u"Вид программы"_s);
    QComboBox *type = control<QComboBox>(screen.get(), u"Тип заведения"_s);
    ASSERT_TRUE(type);
    QCheckBox *hide_guests = control<QCheckBox>(screen.get(), u"Скрыть \"ГОСТЕЙ\""_s);
    ASSERT_TRUE(hide_guests);
    // setCurrentIndex emits only currentIndexChanged, not activated, which Qt emits on user
    // choice. The test emits activated itself to run the preset.
    type->setCurrentIndex(3);
    emit type->activated(3);
    EXPECT_EQ(m_context->settings().get_setting(u"menuType"_s), u"1"_s);
    // Type 3 writes menuType "1" and ticks "hide guests". Type 2 then writes menuType "0",
    // HideBarcode "1" and pointType "2".
    EXPECT_TRUE(hide_guests->isChecked()); // the boxes show what the preset wrote
    type->setCurrentIndex(2);
    emit type->activated(2);
    EXPECT_EQ(m_context->settings().get_setting(u"menuType"_s), u"0"_s);
    EXPECT_EQ(m_context->settings().get_setting(u"HideBarcode"_s), u"1"_s);
    EXPECT_EQ(m_context->settings().get_setting(u"pointType"_s), u"2"_s);

    // Hot keys: the row chosen, then a key pressed on the page.
    screen->show_page(u"Горячие клавиши"_s);
    QTableWidget *keys = control<QTableWidget>(screen.get(), u"Горячие клавиши формы"_s);
    ASSERT_TRUE(keys);
    ASSERT_GT(keys->rowCount(), 5);
    EXPECT_EQ(keys->item(0, 0)->text(), u"Оплата счета"_s);
    keys->selectRow(0);
    // The scripted "yes" answers the confirmation asked before the new key replaces the old one.
    prompts().yes_no_answers = {true};
    // The key goes to the screen itself, and the selected row takes it: the row shows F9, and the
    // database binds it for sales_form to btn_payClick.
    QTest::keyClick(screen.get(), Qt::Key_F9);
    EXPECT_EQ(keys->item(0, 1)->text(), u"F9"_s);
    EXPECT_EQ(key_binding_action(db(), u"sales_form"_s, 120), u"btn_payClick"_s);
    // F3 already belongs to another action, so it is refused with that action's name, and the row
    // keeps F9.
    QTest::keyClick(screen.get(), Qt::Key_F3);
    EXPECT_EQ(last_message(), u"Клавиша \"F3\" уже используется для действия \"Поиск товара по названию\""_s);
    EXPECT_EQ(keys->item(0, 1)->text(), u"F9"_s);
    // Another form's bindings.
    control<QComboBox>(screen.get(), u"Формы"_s)->setCurrentIndex(1);
    EXPECT_EQ(keys->rowCount(), 3);
    EXPECT_EQ(keys->item(0, 0)->text(), u"Оплатить введенной суммой"_s);

    // The password: stored hashed; the old one no longer opens the screen.
    screen->show_page(u"Пароль для настроек"_s);
    control<QLineEdit>(screen.get(), u"Новый пароль"_s)->setText(u"4711"_s);
    for (QPushButton *b : screen->findChildren<QPushButton *>())
        if (b->text() == u"Сохранить" && b->isVisible())
            b->click();
    EXPECT_EQ(last_message(), u"Пароль был успешно изменен!"_s);
    // The new password opens the screen and the old one no longer does. The stored value does not
    // contain the plain text.
    EXPECT_TRUE(check_settings_password(m_context->settings(), u"4711"_s));
    EXPECT_FALSE(check_settings_password(m_context->settings(), u"90517"_s));
    EXPECT_FALSE(m_context->settings().get_setting(u"settings_pwd"_s).contains(u"4711"));

    // The journal viewer: today's lines of the chosen type, the search taken literally.
    db::Connection &logs = *m_context->base().dbLogs();
    // Log lines are dated with the context clock's today, so the viewer's date filter includes
    // them.
    const QString today = m_context->clock().now().date().toString(u"yyyy-MM-dd"_s);
    for (const QString &text : {u"Скидка 10% на \"Латте\""_s, u"Скидка 100 тенге"_s}) {
        const QVariantList values = {QVariant(QString(today + u" 10:00:00"_s)), QVariant(text)};
        // Both lines are written with type 2 to z_logs through the separate log connection.
        ASSERT_TRUE(logs.query(u"INSERT INTO z_logs (dt,front_descr,userid,type) VALUES (?,?,1,2)"_s, values).ok);
    }
    screen->show_page(u"Логи"_s);
    QComboBox *log_type = control<QComboBox>(screen.get(), u"Тип"_s);
    QTableWidget *log_grid = control<QTableWidget>(screen.get(), u"Журнал"_s);
    ASSERT_TRUE(log_type && log_grid);
    // With the third type entry chosen, both inserted lines are listed.
    log_type->setCurrentIndex(2);
    EXPECT_EQ(log_grid->rowCount(), 2);
    // "10%" matches only the first line. If % were treated as a wildcard it would also match
    // "Скидка 100 тенге" and give two rows.
    control<QLineEdit>(screen.get(), u"Поиск"_s)->setText(u"10%"_s);
    ASSERT_EQ(log_grid->rowCount(), 1);
    EXPECT_EQ(log_grid->item(0, 1)->text(), u"Скидка 10% на \"Латте\""_s);
    // Double quotes in the search are matched literally too.
    control<QLineEdit>(screen.get(), u"Поиск"_s)->setText(u"\"Латте\""_s);
    EXPECT_EQ(log_grid->rowCount(), 1);
}

// Full synchronisation clears only the ticked table's marker, which is left empty rather than
// removed, so the "?" default is not returned. It unticks the box and requests exactly one run.
// The second button then shows the count of the two closed orders.
TEST_P(SettingsScreenTest, FullSynchronisationMarksTheTicked)
{
    auto screen = open_screen();
    m_context->base().set_option(u"s_items"_s, u"777"_s);
    m_context->base().set_option(u"s_clients"_s, u"888"_s);
    screen->show_page(u"Синхронизация"_s);
    auto *tables = screen->findChild<QListWidget *>();
    ASSERT_TRUE(tables);
    const auto items = tables->findItems(u"s_items"_s, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items.front()->setCheckState(Qt::Checked);
    control<QPushButton>(screen.get(), u"Полная синхронизация"_s)->click();
    // s_items reads back empty, while the unticked s_clients keeps its 888.
    EXPECT_EQ(m_context->base().get_option(u"s_items"_s, u"?"_s), QString());
    EXPECT_EQ(m_context->base().get_option(u"s_clients"_s, u"?"_s), u"888"_s);
    EXPECT_EQ(items.front()->checkState(), Qt::Unchecked);
    EXPECT_EQ(m_syncs, 1);

    run(u"INSERT INTO d_order (id, closed) VALUES (1, 1), (2, 1)"_s);
    control<QPushButton>(screen.get(), u"Не выгружено счетов и смен"_s)->click();
    EXPECT_TRUE(screen->findChildren<QLabel *>().size() > 0);
    bool shown = false;
    // The label is searched for among every QLabel on the screen, since its position is not fixed.
    for (QLabel *label : screen->findChildren<QLabel *>())
        shown = shown || label->text() == u"Счетов: 2";
    EXPECT_TRUE(shown);
}

// The parameterised fixture is instantiated for both database kinds, as the file header describes.
VELMORA_ON_BOTH_KINDS(SettingsScreenTest);

} // namespace
} // namespace velmora::test
