# Read by ctest after the test programs' lists: the long tests get a cost, their seconds as
# measured under the address sanitizer, so that ctest starts them first and the run ends on
# short tests rather than on one long one while the other core idles. A test that matches no
# line keeps ctest's own order. A test that runs long belongs here: a pattern (a regular
# expression on the test's name) and its seconds.
set(rtu_test_costs
  "CliWrites\\.EveryWriteReadsBackWhatWasWritten" 70
  "IniRoundTrip\\.TenThousandStations" 60
  "CliReads\\.ParameterItemsDecodeToTheSimulatorsState" 45
  "StoreCrash\\.KilledWritesLeaveTheStateBeforeOrAfter" 40
  "CliReads\\.PlansStatusAndSingleLampItems" 20
  "PgHistoryCli\\." 15
  "StoreCrash\\." 15
  "ProfileFileTest\\.KilledWriter" 10
  "FleetCity\\." 10
  "CliWrites\\." 10
  "CliFaults\\." 8
  "PgChangeTest\\.LookupCost" 10
  "PgConnect\\.AServerThatNeverAnswers" 8
  "PgStoreTest\\.ConcurrentAdds" 6)

foreach(program IN LISTS rtu_test_programs)
  foreach(test IN LISTS ${program}_TESTS)
    set(rest ${rtu_test_costs})
    while(rest)
      list(POP_FRONT rest pattern seconds)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES COST ${seconds})
        break()
      endif()
    endwhile()
  endforeach()
endforeach()
