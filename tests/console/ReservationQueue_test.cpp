// The reservation queue on its own: its order under every change, and the
// saved form that the settings keep, read back by this player and by files
// of players that knew no singers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ReservationQueue.h"

namespace {

using Entry = ReservationQueue::Entry;

SongNumber N(int n) { return SongNumber::Of(n / 1000, n / 100 % 10, n / 10 % 10, n % 10); }

// "1001:김 1000" for a queue, singers after a colon.
std::string Show(const ReservationQueue& q) {
    std::string s;
    for (int i = 0; i < q.Count(); ++i) {
        if (i) s += ' ';
        for (int k = 1; k <= 4; ++k) s += char('0' + q[i][k]);
        if (q.At(i).singer[0]) s += std::string(":") + q.At(i).singer;
    }
    return s;
}

TEST(ReservationQueue, PushFrontTakeAndRemoveKeepTheOrderAndBlankWhatTheyVacate) {
    ReservationQueue q;
    EXPECT_TRUE(q.Push(Entry::Of(N(1001))));
    EXPECT_TRUE(q.Push(Entry::Of(N(1002), "Bob")));
    EXPECT_TRUE(q.PushFront(Entry::Of(N(1000), "Ann")));
    EXPECT_EQ(Show(q), "1000:Ann 1001 1002:Bob");
    EXPECT_EQ(q.Find(N(1002)), 2);
    EXPECT_EQ(q.Find(N(4242)), -1);
    q.RemoveAt(1);
    EXPECT_EQ(Show(q), "1000:Ann 1002:Bob");
    EXPECT_EQ(q[2][1], BLANK_DIGIT);  // the place vacated at the end
    Entry taken;
    ASSERT_TRUE(q.TakeOldest(taken));
    EXPECT_STREQ(taken.singer, "Ann");
    EXPECT_EQ(Show(q), "1002:Bob");
    EXPECT_EQ(q[1][4], BLANK_DIGIT);
    EXPECT_EQ(q.At(1).singer[0], 0);
    q.RemoveAt(5);  // not in use: nothing
    EXPECT_EQ(q.Count(), 1);

    for (int i = 0; q.Push(Entry::Of(N(2000 + i))); ++i) {
    }
    EXPECT_EQ(q.Count(), ReservationQueue::CAPACITY);
    EXPECT_FALSE(q.PushFront(Entry::Of(N(1))));
    EXPECT_EQ(Show(q).substr(0, 8), "1002:Bob");
}

TEST(ReservationQueue, SingerNamesAreCutAtACharacter) {
    // CP949 double-byte characters: 20 of them (what a phone may send) fill
    // the 40 bytes; the 21st does not fit and is left out whole.
    static_assert(ReservationQueue::SINGER_BYTES == 40);
    std::string name;
    for (int i = 0; i < 21; ++i) name += "\xB0\xA1";  // 가
    const Entry e = Entry::Of(N(1), name.c_str());
    EXPECT_EQ(std::string(e.singer), name.substr(0, 40));
    const Entry odd = Entry::Of(N(1), ("x" + name).c_str());
    EXPECT_EQ(std::string(odd.singer), ("x" + name).substr(0, 39));
}

TEST(ReservationQueue, SavedFormRoundTripsWithThePlayingSongFirst) {
    ReservationQueue q;
    q.Push(Entry::Of(N(1001), "\xB1\xE8 \xC3\xB6%"));  // "김 철%": a blank and a percent sign
    q.Push(Entry::Of(N(1000)));
    const ReservationQueue::Saved saved = q.Save(Entry::Of(N(42), "Ann"));
    EXPECT_EQ(saved.numbers, "1001 1000");
    EXPECT_EQ(saved.playing, "0042");
    EXPECT_EQ(saved.singers, "0042=Ann 1001=\xB1\xE8%20\xC3\xB6%25 1000=");
    ReservationQueue back;
    EXPECT_EQ(back.Restore(saved), 3);
    EXPECT_EQ(Show(back), "0042:Ann 1001:\xB1\xE8 \xC3\xB6% 1000");

    // Without names the settings file looks as it always did.
    ReservationQueue plain;
    plain.Push(Entry::Of(N(7)));
    const ReservationQueue::Saved bare = plain.Save(Entry::Of(SongNumber::Blank()));
    EXPECT_EQ(bare.numbers, "0007");
    EXPECT_EQ(bare.playing, "");
    EXPECT_EQ(bare.singers, "");
}

TEST(ReservationQueue, RestoreTakesWhatItCanFromOldAndEditedFiles) {
    const struct {
        const char* name;
        ReservationQueue::Saved saved;
        const char* expected;
    } cases[] = {
        {"a file of a player without singers", {"1001 1000", "0042", ""}, "0042 1001 1000"},
        {"damaged words", {"0042 12a4 99999  0007", "x", ""}, "0042 0007"},
        {"more than the queue holds", {"0001 0002 0003 0004 0005 0006 0007 0008 0009 0010 0011", "0100", ""},
         "0100 0001 0002 0003 0004 0005 0006 0007 0008 0009"},
        // An older player played 1001 and kept the rest: the singers still
        // written beside it name the songs they belong to.
        {"singers of a queue an older player moved on", {"1000", "", "1001=Ann 1000=Bob"}, "1000:Bob"},
        {"singers of other songs", {"1000 2000", "", "3000=Ann 4000=Bob"}, "1000 2000"},
        {"a broken escape", {"1000", "", "1000=a%2"}, "1000:a%2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReservationQueue q;
        q.Push(Entry::Of(N(9999)));  // replaced, not added to
        q.Restore(c.saved);
        EXPECT_EQ(Show(q), c.expected);
    }
}

}  // namespace
