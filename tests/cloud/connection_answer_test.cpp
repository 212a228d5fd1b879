/*
 * Checks parse_connection_answer both ways: a well-formed answer fills every field, while answers
 * with a wrong marker, bad ids, a negative account or too few fields give no value and a non-empty
 * error.
 */
#include "cloud/connection_answer.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ConnectionAnswer, ReadsEveryField)
{
    QString error;
    // Fields are split on ";" in order: the marker, point id, workplace id, the date as dd.MM.yyyy
    // HH:mm:ss, point name, workplace name, cash, bank and type_inout ids, an unchecked field,
    // account id, server version and account name, with whatever follows kept in extra.
    const auto answer = parse_connection_answer(
        QStringLiteral(
            "ConnectionSuccessfull;12;34;14.12.2026 13:45:10;Кафе \"Велмора\";Касса 1;5;abc;7;x;99;1,94;demo;tail"),
        &error);
    ASSERT_TRUE(answer.has_value()) << error.toStdString();
    EXPECT_EQ(answer->point_id, 12);
    EXPECT_EQ(answer->workplace_id, 34);
    EXPECT_EQ(answer->date, QDateTime(QDate(2026, 12, 14), QTime(13, 45, 10)));
    EXPECT_EQ(answer->date_text, QStringLiteral("14.12.2026 13:45:10"));
    EXPECT_EQ(answer->point_name, QStringLiteral("Кафе \"Велмора\""));
    EXPECT_EQ(answer->workplace_name, QStringLiteral("Касса 1"));
    EXPECT_EQ(answer->cash_id, 5);
    EXPECT_EQ(answer->bank_id, 0); // "abc" is not a number
    EXPECT_EQ(answer->type_inout_id, 7);
    EXPECT_EQ(answer->account_id, 99);
    EXPECT_EQ(answer->server_version, QStringLiteral("1,94"));
    EXPECT_EQ(answer->account_name, QStringLiteral("demo"));
    EXPECT_EQ(answer->extra, QStringLiteral("tail"));
}

TEST(ConnectionAnswer, RefusesAnswersThatCannotNameThisWorkstation)
{
    // The marker must match in case, an id with trailing text such as "2 OR 1=1" is refused rather
    // than cut to its number, and workplace 0 counts as no workplace.
    for (const char *text : {
             "error", "", "<html>login</html>", "connectionsuccessfull;1;2;d;p;w;0;0;0;x;3",
             "ConnectionSuccessfull;abc;2;14.12.2026 13:45:10;p;w;0;0;0;x;3", // point id not a number
             "ConnectionSuccessfull;1;0;14.12.2026 13:45:10;p;w;0;0;0;x;3",   // workplace id 0
             "ConnectionSuccessfull;1;2;14.12.2026 13:45:10;p;w;0;0;0;x;-3",  // negative account
             "ConnectionSuccessfull;1;2 OR 1=1;14.12.2026 13:45:10;p;w;0;0;0;x;3",
             "ConnectionSuccessfull;1;2", // truncated
         }) {
        QString error;
        EXPECT_FALSE(parse_connection_answer(QString::fromUtf8(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}
