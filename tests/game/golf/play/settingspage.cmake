# The golf logic's in-game settings page, on the generated "settings.gui".
set(golf_settings_page_depends)
if(TARGET gui_content)
    set(golf_settings_page_depends gui_content)
endif()
zel_add_test(golf_GolfSettingsPageTest LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/GolfSettingsPageTest.cpp
             LIBS zel_golf_play zel_testsupport DEPENDS ${golf_settings_page_depends})
