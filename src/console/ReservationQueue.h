// The reservation queue: up to ten song numbers, oldest first, each with the
// name of the singer who reserved it when one is known. The console holds
// one and every way of reserving goes through it, so that the panel, Play
// and the saved queue always agree on the order.
//
// The saved form is three texts, kept by the console under settings keys:
//   numbers  "1001 1000"              the queue, oldest first (four digits each)
//   playing  "0042" or ""             the song that was playing
//   singers  "0042= 1001=김 1000="    one word per song of playing then numbers:
//                                     its number, '=', its singer with ' ', '%'
//                                     and control bytes written as %XX
// A player that does not know the singers keeps the first two as before;
// singers that do not fit the numbers beside them (a file written by such a
// player) are left out rather than given to the wrong song.
#pragma once

#include <string>

#include "songs/SongNumber.h"

class ReservationQueue {
public:
    static constexpr int CAPACITY = 10;
    // CP949: the 20 characters a phone may send, Hangul included; a longer
    // name is cut at a character.
    static constexpr int SINGER_BYTES = 40;

    struct Entry {
        SongNumber number;              // slot 0 blank, slots 1..4 the digits
        char singer[SINGER_BYTES + 1];  // CP949; empty when nobody said

        static Entry Of(const SongNumber& number, const char* singer = nullptr);
    };

    ReservationQueue();

    int Count() const { return m_reservedCount; }
    bool Full() const { return m_reservedCount == CAPACITY; }
    // Places 0..CAPACITY-1; a place not in use holds a blank number and no
    // singer (the panel draws the first four places as they stand).
    const Entry& At(int place) const { return m_reserved[place]; }
    const SongNumber& operator[](int place) const { return m_reserved[place].number; }

    // false (and nothing changes) when the queue is full.
    bool Push(const Entry& entry);
    bool PushFront(const Entry& entry);
    // The oldest entry, removed; false when the queue is empty.
    bool TakeOldest(Entry& out);
    // Later entries move up; the place vacated at the end becomes blank.
    void RemoveAt(int place);
    // The first place whose four digits equal the number's, or -1.
    int Find(const SongNumber& number) const;
    void Clear();

    struct Saved {
        std::string numbers, playing, singers;
    };
    // The saved form of the queue and of the song playing (blank: none).
    Saved Save(const Entry& playing) const;
    // Replaces the queue by a saved one: the song that was playing first,
    // then the queue. Words that are not four digits (a hand edit gone
    // wrong) are passed over, and no more than CAPACITY come back. Returns
    // how many came back.
    int Restore(const Saved& saved);

private:
    Entry m_reserved[CAPACITY];  // oldest first; places count.. blank
    int m_reservedCount;
};
