# The time a build stamps into what it ships: SOURCE_DATE_EPOCH when given,
# otherwise the time of the last commit, so that two builds of one commit
# make the same bytes. Sets
#   ORVELLA_SOURCE_DATE_EPOCH  seconds since 1970
#   ORVELLA_RELEASE_DATE       2026-12-15
#   ORVELLA_SOURCE_DATE_RFC    Tue, 15 Dec 2026 12:38:41 (RFC 5322, no zone)
# and SOURCE_DATE_EPOCH in the environment, which string(TIMESTAMP) reads.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ORVELLA_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${ORVELLA_ROOT} log -1 --format=%ct
    OUTPUT_VARIABLE ORVELLA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT ORVELLA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(ORVELLA_SOURCE_DATE_EPOCH 0)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${ORVELLA_SOURCE_DATE_EPOCH}")

string(TIMESTAMP ORVELLA_RELEASE_DATE "%Y-%m-%d" UTC)
# English names whatever the locale.
string(TIMESTAMP parts "%w %d %m %Y %H:%M:%S" UTC)
string(REPLACE " " ";" parts "${parts}")
list(GET parts 0 weekdayIndex)
list(GET parts 1 day)
list(GET parts 2 monthNumber)
list(GET parts 3 year)
list(GET parts 4 clock)
math(EXPR monthIndex "${monthNumber} - 1")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET weekdays ${weekdayIndex} weekday)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${monthIndex} month)
set(ORVELLA_SOURCE_DATE_RFC "${weekday}, ${day} ${month} ${year} ${clock}")
