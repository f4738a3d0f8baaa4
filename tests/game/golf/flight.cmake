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
# On a real GL context under Xvfb: a short shot drawn by the scene's render pipeline.
zel_add_test(golf_BallFlightGlTest LABEL gl SOURCES ${zel_golf_flight_dir}/BallFlightGlTest.cpp LIBS zel_golf
             TIMEOUT 120)
if(TARGET golf_content)
    add_dependencies(golf_BallFlightGlTest golf_content)
endif()
