/*
 * Checks cError, which holds an error number and a stored text. Numbers 1001 to 1005 read a fixed
 * text whatever is stored, number 0 reads empty, and any other number reads the stored text.
 * Setting the number never erases the stored text; only Clear does.
 */
#include "app/QtText.h"
#include "archive/cError.h"

#include <gtest/gtest.h>

using namespace pelkora;

TEST(ErrorRecord, StartsClear)
{
    const cError e;
    EXPECT_EQ(e.Number(), 0);
    EXPECT_EQ(ToQString(e.Description()), "");
}

struct NumberedText {
    int number;
    const char* text;
};

class ErrorRecordTable : public ::testing::TestWithParam<NumberedText> { };

TEST_P(ErrorRecordTable, OwnNumbersReadTheirFixedTextWhateverIsStored)
{
    cError e;
    // Setting the number alone is enough to get the fixed text.
    e.setNumber(GetParam().number);
    EXPECT_EQ(ToQString(e.Description()), QString::fromLatin1(GetParam().text));
    // For these numbers the stored text is ignored.
    e.setDescription(ToUtf8(QStringLiteral("something else entirely")));
    EXPECT_EQ(ToQString(e.Description()), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorRecordTable,
    ::testing::Values(NumberedText{1001, "File not found."}, NumberedText{1002, "File is not a Big file."},
        NumberedText{1003, "No Big file has been loaded."}, NumberedText{1004, "File not found in archive."},
        NumberedText{1005, "ID out of bounds."}),
    [](const ::testing::TestParamInfo<NumberedText>& p) { return "E" + std::to_string(p.param.number); });

TEST(ErrorRecord, DescriptionStoredWhileNumberIsZeroReadsEmpty)
{
    cError e;
    // The number is still 0, so the stored text stays hidden.
    e.setDescription(ToUtf8(QStringLiteral("stale")));
    EXPECT_EQ(e.Number(), 0);
    EXPECT_EQ(ToQString(e.Description()), "");
}

TEST(ErrorRecord, NumbersOutsideTheTableReadTheStoredText)
{
    // 1000 and 1006 sit just outside the fixed table, one on each side.
    for (int number : {1000, 1006, 7, -1, 57}) {
        cError e;
        e.setNumber(number);
        e.setDescription(ToUtf8(QStringLiteral("Disk on fire.")));
        EXPECT_EQ(ToQString(e.Description()), "Disk on fire.") << number;
    }
}

TEST(ErrorRecord, ChangingTheNumberKeepsTheStoredText)
{
    cError e;
    e.setDescription(ToUtf8(QStringLiteral("T")));
    e.setNumber(7);
    EXPECT_EQ(ToQString(e.Description()), "T");
    e.setNumber(1001);
    EXPECT_EQ(ToQString(e.Description()), "File not found.");
    e.setNumber(7);
    EXPECT_EQ(ToQString(e.Description()), "T");
    // Number 0 hides the text but keeps it, as setting 7 again shows.
    e.setNumber(0);
    EXPECT_EQ(ToQString(e.Description()), "");
    e.setNumber(7);
    EXPECT_EQ(ToQString(e.Description()), "T");
}

TEST(ErrorRecord, ClearEmptiesNumberAndText)
{
    cError e;
    e.setNumber(63);
    e.setDescription(ToUtf8(QStringLiteral("bad record")));
    e.Clear();
    EXPECT_EQ(e.Number(), 0);
    EXPECT_EQ(ToQString(e.Description()), "");
    // The stored text is gone too, not merely hidden behind number 0.
    e.setNumber(63);
    EXPECT_EQ(ToQString(e.Description()), "");
}
