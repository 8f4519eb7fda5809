#include <gtest/gtest.h>
#include "update/connections/progress_sum.h"
#include "update/connections/retry_pause.h"

TEST(RetryPause, TakesPlainSecondsCappedAtTenMinutesElseTenSecondsAndAJitter)
{
    EXPECT_EQ(2000u, RetryPauseMs("2", 77));
    EXPECT_EQ(120000u, RetryPauseMs(" 120\t", 0));
    EXPECT_EQ(1000u, RetryPauseMs("0", 0));   // never at once
    for (const char* long_ : {"601", "86400", "99999999999999999999"})
        EXPECT_EQ(600000u, RetryPauseMs(long_, 0)) << long_;
    // An HTTP date, a sign, a fraction, nothing: the usual pause.
    for (const char* other : {"", "  ", "Wed, 21 Oct 2026 07:28:00 GMT", "-5", "+5", "1.5", "5s", "1 2"})
        EXPECT_EQ(10000u + 1234u, RetryPauseMs(other, 1234)) << other;
    EXPECT_EQ(15000u, RetryPauseMs("", 5000));
    EXPECT_EQ(10000u, RetryPauseMs("", 5001));
}

TEST(ProgressSum, ShowsEveryDownloadInFlightAgainstTheirTotal)
{
    ProgressSum sum;
    EXPECT_TRUE(sum.Idle());
    int a = sum.Begin(), b = sum.Begin(), c = sum.Begin();
    sum.Update(a, 100, 1000);
    sum.Update(b, 50, 0);   // no length: what it holds is its length so far
    sum.Update(c, 0, 3000);
    BarState bar = sum.Bar();
    EXPECT_EQ(150, bar.position);
    EXPECT_EQ(4050, bar.range);
    sum.End(a);
    sum.Update(a, 999, 999);   // over: it no longer counts
    bar = sum.Bar();
    EXPECT_EQ(50, bar.position);
    EXPECT_EQ(3050, bar.range);
    sum.End(b);
    sum.End(c);
    EXPECT_TRUE(sum.Idle());
    EXPECT_EQ(0, sum.Bar().range);

    // Beyond a bar's signed 32-bit range: scaled down together.
    int big = sum.Begin(), other = sum.Begin();
    sum.Update(big, 3000000000u, 4000000000u);
    sum.Update(other, 1000000000u, 4000000000u);
    bar = sum.Bar();
    EXPECT_LE(bar.range, 0x7FFFFFFF);
    EXPECT_GT(bar.range, 0x3FFFFFFF);
    EXPECT_NEAR(0.5, static_cast<double>(bar.position) / bar.range, 1e-6);
}
