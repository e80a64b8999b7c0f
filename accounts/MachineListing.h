#pragma once
#include "accounts/AccountStore.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The listings of MLSD and MLST (RFC 3659): one line of facts per entry,
// "type=file;size=3;modify=20240102030405;perm=adfrw; name". The modify
// time is in UTC; perm says what the account's rights allow there, by the
// same rules the commands are judged by (a file's rights are those of the
// folder that holds it; a folder is entered, listed and filled by its own
// rights, and renamed or removed by those of the folder that holds it).

// The facts a listing can carry; a client chooses among them (OPTS MLST).
// A choice is a set of them, held as their bits in a uint32_t.
enum EMachineFact : uint32_t
{
    FACT_TYPE = 1,
    FACT_SIZE = 2,
    FACT_MODIFY = 4,
    FACT_PERM = 8,
    FACTS_ALL = FACT_TYPE | FACT_SIZE | FACT_MODIFY | FACT_PERM,
};

// The feature of FEAT that these facts follow: "MLST type*;size*;...".
inline constexpr const char* MLST_FEATURE = "MLST";

// Every fact, the chosen ones marked with "*": "type*;size*;modify*;perm*;"
// (the MLST line of FEAT).
std::string DescribeFacts(uint32_t nChosen);
// The chosen facts only: "type;size;" (the reply to OPTS MLST).
std::string ChosenFacts(uint32_t nChosen);
// The facts named in "Type;Size;..." (any case); unknown names are left out.
uint32_t ParseFacts(std::string_view list);

// A time as the modify fact and MDTM give it: YYYYMMDDHHMMSS in UTC.
std::string MachineTime(time_t tTime);

// MLSD: a line for each entry of the folder, then one for each alias whose
// folder exists; each ends in CR LF.
std::string FormatMachineListing(const SListingPlace& place, uint32_t nFacts);
// MLST: the facts of the place itself, a space and the path as shown,
// without a line end. FALSE when the place is not there.
bool FormatMachineEntry(const SListingPlace& place, uint32_t nFacts, std::string_view shown, std::string& strLine);
