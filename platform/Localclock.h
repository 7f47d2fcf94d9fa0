// The local date and time of day, as the archive's folder names and contents rows record them.
#pragma once

struct TLocalTime {
    int year = 0;   // e.g. 2012
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
};

TLocalTime LocalNow();
