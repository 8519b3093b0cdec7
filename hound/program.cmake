# houndcap: its own sources, and what its manual page says of it.
set(PROGRAM_SOURCES edition.cpp greyhound_rating.cpp dog_screen.cpp handicapper.cpp
    deliverable.cpp dog_card.cpp)
# Of them, those a card file is rated through (built for speed: cmake/programs.cmake).
set(PROGRAM_CARD_SOURCES greyhound_rating.cpp dog_card.cpp dog_screen.cpp)
# Its race cards' rules, which the other programs link alone, to name a card of this one.
set(PROGRAM_CARD_RULES hound::dog_card_rules hound/dog_card.h)
set(PROGRAM_SUMMARY "rate a racing greyhound for its next race")
set(PROGRAM_ANIMAL dog)
set(PROGRAM_A_ANIMAL "a racing greyhound")
set(PROGRAM_ANIMALS greyhounds)
