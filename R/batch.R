# The batch driver: work over many files (conversions, repairs), one after
# another or in forked worker processes where the platform has them. One
# failure never stops the others: each piece of work yields its error (or
# NULL) and the package's warnings it raised, which the caller signals once
# the batch is done.

# Runs `expr`, returning list(error = NULL or the error, warnings = the
# package's warnings it raised, muffled). Interrupts are not caught.
capture_outcome <- function(expr) {
  warnings <- list()
  error <- tryCatch(
    withCallingHandlers({
      force(expr)
      NULL
    }, quarnelo_warning = function(w) {
      warnings[[length(warnings) + 1L]] <<- w
      invokeRestart("muffleWarning")
    }),
    error = function(e) e
  )
  list(error = error, warnings = warnings)
}

# Converts each input into its output with `convert(input, output, report)`,
# which stops with a condition when it fails; `report(bytes)` tells the
# progress bar how far it is in the file (NULL when no bar follows it).
# Outputs are checked first, all of them, before anything is written.
convert_batch <- function(inputs, outputs, overwrite, workers, progress, call, label, convert) {
  if (anyDuplicated(outputs)) {
    stop(argument_error("Each output path must be different.", call))
  }
  problems <- output_problems(inputs, outputs, overwrite)
  sizes <- file.size(inputs)
  sizes[is.na(sizes)] <- 0
  bar <- progress_bar(progress, sum(sizes), label, environment())
  # Worker processes cannot move the bar of this one.
  report <- worker_report(workers, bar, outputs)
  work <- function(i) {
    capture_outcome({
      if (!is.null(problems[[i]])) stop(problems[[i]])
      problem <- input_problem(inputs[i])
      if (!is.null(problem)) stop(problem)
      convert(inputs[i], outputs[i], report)
    })
  }
  outcomes <- run_batch(length(inputs), work, workers, sizes, bar)
  signal_outcomes(inputs, outcomes, call)
  invisible(outputs)
}

# Runs work(i) for i in seq_len(n) with up to `workers` processes, advancing
# `bar` by sizes[i] as each ends. work(i) returns capture_outcome(...).
# Returns the list of outcomes.
run_batch <- function(n, work, workers, sizes, bar) {
  if (inherits(workers, "quarnelo_engine")) return(run_engine(n, work, workers, sizes, bar))
  if (workers > 1L && !forks_available()) {
    message("quarnelo: workers > 1 needs forked processes, which this platform lacks; ",
            "the files are converted one at a time.")
    workers <- 1L
  }
  results <- vector("list", n)
  if (workers <= 1L || n <= 1L) {
    for (i in seq_len(n)) {
      results[[i]] <- work(i)
      bar$advance(sizes[i])
    }
    return(results)
  }
  # Files go to workers in jobs of several small files, so that starting a
  # process costs little beside its work.
  jobs <- batch_jobs(sizes, workers)
  running <- list()
  # An interrupt (or any error) here leaves workers running: each is
  # interrupted in turn, so that its job stops and removes its scratch
  # folder, and waited for.
  on.exit(stop_workers(running), add = TRUE)
  index <- list()
  next_job <- 1L
  while (next_job <= length(jobs) || length(running) > 0L) {
    while (length(running) < workers && next_job <= length(jobs)) {
      items <- jobs[[next_job]]
      job <- parallel::mcparallel(lapply(items, work), silent = TRUE)
      running[[length(running) + 1L]] <- job
      index[[as.character(job$pid)]] <- items
      next_job <- next_job + 1L
    }
    finished <- suppressWarnings(parallel::mccollect(running, wait = FALSE, timeout = 0.1))
    for (pid in names(finished)) {
      items <- index[[pid]]
      value <- finished[[pid]]
      for (k in seq_along(items)) {
        results[[items[k]]] <- worker_outcome(if (is.list(value)) value[[k]] else value)
      }
      bar$advance(sum(sizes[items]))
    }
    pids <- vapply(running, function(job) as.character(job$pid), "")
    running <- running[!pids %in% names(finished)]
  }
  results
}

# Interrupts the worker processes still running and waits until they end.
stop_workers <- function(running) {
  if (length(running) == 0L) return(invisible())
  pids <- vapply(running, function(job) job$pid, 0)
  tools::pskill(pids, tools::SIGINT)
  suppressWarnings(parallel::mccollect(running, wait = TRUE))
  invisible()
}

# Consecutive items grouped into jobs of about a quarter of each worker's
# share of the bytes, a big item alone.
batch_jobs <- function(sizes, workers) {
  target <- sum(sizes) / (4 * workers)
  jobs <- list()
  current <- integer()
  held <- 0
  for (i in seq_along(sizes)) {
    current <- c(current, i)
    held <- held + sizes[i]
    if (held >= target) {
      jobs[[length(jobs) + 1L]] <- current
      current <- integer()
      held <- 0
    }
  }
  if (length(current) > 0L) jobs[[length(jobs) + 1L]] <- current
  jobs
}

# What a worker delivered: its outcome, or an error when R failed in it or
# it died without a word.
worker_outcome <- function(value) {
  if (is.list(value) && all(c("error", "warnings") %in% names(value))) return(value)
  message <- if (inherits(value, "try-error")) {
    conditionMessage(attr(value, "condition"))
  } else {
    "the worker process stopped before it ended"
  }
  list(error = worker_error(message), warnings = list())
}

forks_available <- function() .Platform$OS.type == "unix"

check_workers <- function(workers, call) {
  if (!is.numeric(workers)) return(check_engine(workers, call))
  if (!is.numeric(workers) || length(workers) != 1L || is.na(workers) || workers < 1 ||
      workers != round(workers)) {
    stop(argument_error("`workers` must be a whole number of at least 1.", call))
  }
  as.integer(workers)
}

# Signals what a batch gave: every warning, then a single input's own error,
# or one batch error that lists every failure.
signal_outcomes <- function(inputs, outcomes, call, verb = "converted") {
  for (outcome in outcomes) for (w in outcome$warnings) signal_from(w, call)
  failures <- lapply(outcomes, `[[`, "error")
  failed <- !vapply(failures, is.null, NA)
  if (!any(failed)) return(invisible())
  if (length(inputs) == 1L) signal_from(failures[[1L]], call)
  signal_from(batch_error(inputs[failed], failures[failed], length(inputs), verb), call)
}
