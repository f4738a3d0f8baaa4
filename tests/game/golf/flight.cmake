# Ball flight, contacts, ball, player ball, trace, path, marker and shot camera.
set(zel_golf_flight_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(n BallFlightTest BallPresentationTest)
    if(EXISTS ${zel_golf_flight_dir}/${n}.cpp)
        zel_add_test(golf_${n} LABEL unit SOURCES ${zel_golf_flight_dir}/${n}.cpp LIBS zel_golf zel_testsupport
                     TIMEOUT 300)
        if(TARGET golf_content)
            add_dependencies(golf_${n} golf_content)
        endif()
    endif()
endforeach()
