# cmake -DRUN_DIR=<run folder> -P ContentManifest.cmake: lists the content the game cannot run without (its
# shaders, materials, GUI documents and fonts) in "<run folder>/content.manifest", one line per file: its size in
# bytes and its path from the run folder; the last line "end <count>" tells a list cut short from a whole one.
# The program checks every file against its line as it starts (engine/core/ContentCheck.h).
set(folders content content_parvane content_golf generated)
set(patterns *.glsl *.smt *.gui *.ttf *.fnt)
set(lines "")
set(count 0)
foreach(folder IN LISTS folders)
    foreach(pattern IN LISTS patterns)
        file(GLOB_RECURSE found FOLLOW_SYMLINKS RELATIVE ${RUN_DIR} ${RUN_DIR}/${folder}/${pattern})
        list(SORT found)
        foreach(path IN LISTS found)
            file(SIZE ${RUN_DIR}/${path} size)
            string(APPEND lines "${size} ${path}\n")
            math(EXPR count "${count} + 1")
        endforeach()
    endforeach()
endforeach()
string(APPEND lines "end ${count}\n")
# Written beside and moved into place, so a build broken off leaves the old list or the new one whole.
file(WRITE ${RUN_DIR}/content.manifest.part "${lines}")
file(RENAME ${RUN_DIR}/content.manifest.part ${RUN_DIR}/content.manifest)
