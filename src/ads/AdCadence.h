#pragma once
// The two ways callers count towards an advert on Config::AdShowIndex.

// Back to the menu, sort-it-out level start: at a count of at least 2 that is a
// multiple of three, show an advert and start counting again; otherwise count one up.
void CountTowardsAdvertMultipleOfThree();

// Learn-shapes next and previous: at a count of at least 2 that is even, show an
// advert and start counting again; otherwise count one up.
void CountTowardsAdvertEven();
