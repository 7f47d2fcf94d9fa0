/*
 * Small lookups on the channel structs: quantity kind, date text and column by name.
 */
#include "Channeldata.h"

#include <cstdio>

// An empty identifier or one starting with a letter counts as 7.
int TSensorSlot::QuantityKind() const {
    return !id.empty() && id[0] >= '0' && id[0] <= '9' ? id[0] - '0' : 7;
}

std::string TExperimentInfo::DateText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

const TColumn* TChannelData::Find(const std::string& name) const {
    for (const TColumn& column : columns)
        if (column.name == name)
            return &column;
    return nullptr;
}
