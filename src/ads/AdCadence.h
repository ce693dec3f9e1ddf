#pragma once
// The two ways callers count towards an advert on Config::AdShowIndex.

// Back to the menu, learn-shapes next and previous, the sort-it-out next-level button:
// at a count of at least 2 that is a multiple of three, show an advert and start
// counting again; otherwise count one up.
void CountTowardsAdvertMultipleOfThree();

// Every sort-it-out level start: at a count of at least 2 that is even, show an advert
// and start counting again; otherwise count one up.
void CountTowardsAdvertEven();
