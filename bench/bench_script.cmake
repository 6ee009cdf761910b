# The script benchmark drives the interpreter.
if(TARGET kvscript AND TARGET bench_script)
  target_link_libraries(bench_script PRIVATE kvscript)
endif()
