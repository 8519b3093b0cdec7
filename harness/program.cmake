# harncap: its own sources, and what its manual page says of it.
set(PROGRAM_SOURCES edition.cpp harness_rating.cpp horse_times.cpp horse_screen.cpp
    horse_loop.cpp deliverable.cpp horse_card.cpp)
# Of them, those a card file is rated through (built for speed: cmake/programs.cmake).
set(PROGRAM_CARD_SOURCES harness_rating.cpp horse_times.cpp horse_card.cpp horse_screen.cpp
    horse_loop.cpp)
# Its race cards' rules, which the other programs link alone, to name a card of this one.
set(PROGRAM_CARD_RULES harness::horse_card_rules harness/horse_card.h)
set(PROGRAM_SUMMARY "rate a harness horse for its next race")
set(PROGRAM_ANIMAL horse)
set(PROGRAM_A_ANIMAL "a harness horse")
set(PROGRAM_ANIMALS "harness horses")
