# The OpenGL 4.6 core loader, generated at configure time by the packaged glad generator
# (--reproducible: the generator must not reach the network for the Khronos registry).
find_program(ZEL_GLAD glad PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZEL_GLAD)
    find_program(ZEL_GLAD glad REQUIRED)
endif()
set(ZEL_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
if(NOT EXISTS ${ZEL_GLAD_DIR}/src/gl.c)
    execute_process(
        COMMAND ${ZEL_GLAD} --quiet --reproducible --api gl:core=4.6
                --extensions GL_ARB_debug_output,GL_KHR_debug,GL_EXT_texture_compression_s3tc,GL_EXT_texture_filter_anisotropic,GL_KHR_texture_compression_astc_ldr,GL_ARB_texture_compression_bptc
                --out-path ${ZEL_GLAD_DIR} c
        RESULT_VARIABLE glad_rc
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT glad_rc EQUAL 0 OR NOT EXISTS ${ZEL_GLAD_DIR}/src/gl.c)
        message(FATAL_ERROR "glad could not generate the OpenGL loader (exit ${glad_rc})")
    endif()
endif()
add_library(zel_glad STATIC ${ZEL_GLAD_DIR}/src/gl.c)
target_include_directories(zel_glad SYSTEM PUBLIC ${ZEL_GLAD_DIR}/include)
