# The engines that run the work of a batch: this process, forked processes
# (a number of workers), a cluster of R processes from parallel::makeCluster()
# on this or other hosts, or the daemons set with mirai::daemons().
#
# On a cluster or the daemons each job (a few whole files) runs in another R
# process that loads this package, in the caller's working folder, and
# publishes its outputs through the usual scratch folders beside them: the
# destination must be seen alike by every host. A job returns the outcomes
# of its files (error and warnings, as in this process), which the caller
# signals as for any batch. An interrupt stops the work: the processes of an
# engine cannot be interrupted from here (those of other hosts least of
# all), so they find a stop mark in a control folder beside the outputs,
# before every file and while they read, and end their job; the jobs under
# way are then waited for, so that none goes on once the call has returned
# and a cluster holds no stale result.

# Whether `workers` (as check_workers() returns it) runs the work in this
# process, where it can move the progress bar.
serial_workers <- function(workers) is.numeric(workers) && workers <= 1L

# The engine that `workers` names when it is not a number: a cluster, or
# "mirai" for the daemons set with mirai::daemons(). An environment, so that
# the control folder chosen when the work starts reaches the jobs.
check_engine <- function(workers, call) {
  engine <- new.env(parent = emptyenv())
  if (inherits(workers, "cluster")) {
    if (length(workers) == 0L) stop(argument_error("`workers` is a cluster of no process.", call))
    engine$kind <- "cluster"
    engine$cluster <- workers
  } else if (identical(workers, "mirai")) {
    if (!requireNamespace("mirai", quietly = TRUE)) {
      stop(dependency_error("mirai", "for workers = \"mirai\""))
    }
    if (!mirai::daemons_set()) {
      stop(argument_error(paste0(
        "`workers = \"mirai\"` needs daemons: set them first with mirai::daemons(), ",
        "on this host or others."
      ), call))
    }
    engine$kind <- "mirai"
  } else {
    stop(argument_error(paste0(
      "`workers` must be a whole number of at least 1, a cluster from ",
      "parallel::makeCluster(), or \"mirai\" for the daemons of mirai::daemons()."
    ), call))
  }
  structure(engine, class = "quarnelo_engine")
}

# The progress report handed to each conversion: the bar's own in this
# process; none in forked processes; in the processes of an engine, a check
# of the stop mark, so that an interrupt of the caller ends a read there.
# `outputs` place the control folder beside them (NULL: none, for work that
# publishes nothing).
worker_report <- function(workers, bar, outputs = NULL) {
  if (serial_workers(workers)) return(bar$report)
  if (!inherits(workers, "quarnelo_engine")) return(NULL)
  workers$destination <- if (length(outputs) > 0L) unique(dirname(outputs))
  checked <- 0
  function(bytes) {
    # A look at the file system at most every quarter of a second.
    now <- proc.time()[["elapsed"]]
    if (now - checked >= 0.25) {
      checked <<- now
      if (stop_marked(workers$control)) stop(stopped_error())
    }
  }
}

# A stop is marked by a file in the control folder, or by the folder's end:
# a job never starts after the caller has returned.
stop_marked <- function(control) {
  !is.null(control) && (file.exists(file.path(control, "stop")) || !dir.exists(control))
}

mark_stop <- function(control) {
  if (!is.null(control)) file.create(file.path(control, "stop"))
}

stopped_error <- function() {
  quarnelo_error("The work was stopped by an interrupt of the caller.",
                 class = c("quarnelo_interrupt_error", "quarnelo_worker_error"))
}

# What an engine's process runs: a function of no package, so that it can
# say that the package is missing there (or of another version) before the
# job, which needs it, is unpacked.
remote_job <- function() {
  run <- function(job, version) {
    host <- Sys.info()[["nodename"]]
    if (!requireNamespace("quarnelo", quietly = TRUE)) {
      stop(sprintf("the package quarnelo is not installed on the host '%s'", host))
    }
    if (as.character(utils::packageVersion("quarnelo")) != version) {
      stop(sprintf("the host '%s' has quarnelo %s, this session %s", host,
                   utils::packageVersion("quarnelo"), version))
    }
    do.call(get("engine_job", envir = asNamespace("quarnelo")), unserialize(job))
  }
  environment(run) <- globalenv()
  run
}

# A job for remote_job(): the work and its items, packed.
pack_job <- function(work, items, folder, control) {
  list(job = serialize(list(work, items, folder, control), NULL),
       version = as.character(utils::packageVersion("quarnelo")))
}

# Runs a job in a process of an engine: work(i) for each of `items`, in the
# caller's working folder `folder`, each file started only while no stop is
# marked. Returns the list of outcomes.
engine_job <- function(work, items, folder, control) {
  stopped <- list(error = stopped_error(), warnings = list())
  previous <- tryCatch(setwd(folder), error = function(e) NULL)
  if (is.null(previous)) {
    failure <- worker_error(sprintf(
      "the worker on host '%s' cannot work in the folder '%s': does that host see it?",
      Sys.info()[["nodename"]], folder
    ))
    return(rep(list(list(error = failure, warnings = list())), length(items)))
  }
  on.exit(setwd(previous), add = TRUE)
  lapply(items, function(i) {
    if (stop_marked(control)) return(stopped)
    tryCatch(work(i), interrupt = function(e) stopped)
  })
}

# run_batch() on an engine: the same outcomes, in the order of the items.
run_engine <- function(n, work, engine, sizes, bar) {
  results <- vector("list", n)
  if (n == 0L) return(results)
  # The control folder lies beside the outputs, where every host looks; work
  # without outputs (verifying), or whose output folders cannot hold it (an
  # output error each), has none, and is not stopped within a job.
  engine$control <- NULL
  for (folder in engine$destination) {
    made <- .Call(native$qio_make_scratch, native_path(folder))
    if (made$error == 0L) {
      engine$control <- made$path
      on.exit(remove_scratch(made$path), add = TRUE)
      break
    }
  }
  workers <- if (engine$kind == "cluster") length(engine$cluster) else mirai_daemon_count()
  jobs <- batch_jobs(sizes, max(workers, 1L))
  deliver <- function(job, value) {
    items <- jobs[[job]]
    for (k in seq_along(items)) {
      results[[items[k]]] <<- worker_outcome(if (is.list(value)) value[[k]] else value)
    }
    bar$advance(sum(sizes[items]))
  }
  run <- if (engine$kind == "cluster") run_on_cluster else run_on_daemons
  run(engine, jobs, work, deliver)
  results
}

# Jobs on the processes of a cluster, a new one to each process as soon as
# it is free. parallel offers no public way to wait for one job of many, so
# its own sending and receiving functions are used, as clusterApplyLB() does.
# The books of which process holds which job are kept with interrupts held
# back, and a result is read only once it has arrived, so that an interrupt
# never loses track of a job nor cuts a result in half.
run_on_cluster <- function(engine, jobs, work, deliver) {
  send_call <- utils::getFromNamespace("sendCall", "parallel")
  receive_one <- utils::getFromNamespace("recvOneResult", "parallel")
  cluster <- engine$cluster
  run_job <- remote_job()
  busy <- rep(NA_integer_, length(cluster))
  folder <- getwd()
  next_job <- 1L
  receive <- function() {
    nodes <- which(!is.na(busy))
    wait_for_result(cluster[nodes])
    suspendInterrupts({
      got <- tryCatch(receive_one(cluster[nodes]), error = function(e) e)
      if (inherits(got, "error")) {
        # A process that died takes the cluster with it: every job not done
        # fails with the reason.
        done <- c(busy[nodes], seq_len(length(jobs) - next_job + 1L) + next_job - 1L)
        value <- cluster_failure(conditionMessage(got))
        busy[] <<- NA_integer_
        next_job <<- length(jobs) + 1L
      } else {
        node <- nodes[got$node]
        done <- busy[node]
        busy[node] <<- NA_integer_
        value <- got$value
        if (inherits(value, "try-error")) value <- cluster_failure(value)
      }
    })
    for (job in done) deliver(job, value)
  }
  # Whatever ends this call, the jobs under way are collected, after the
  # stop mark made them end, so that the cluster holds no stale result.
  on.exit({
    mark_stop(engine$control)
    while (any(!is.na(busy))) receive()
  }, add = TRUE)
  while (next_job <= length(jobs) || any(!is.na(busy))) {
    while (next_job <= length(jobs) && any(is.na(busy))) {
      suspendInterrupts({
        node <- which(is.na(busy))[1L]
        send_call(cluster[[node]], run_job,
                  pack_job(work, jobs[[next_job]], folder, engine$control), tag = next_job)
        busy[node] <- next_job
        next_job <- next_job + 1L
      })
    }
    receive()
  }
}

# Waits, interruptibly, until one of the processes of `cluster` has sent a
# result. Only socket clusters show their connections; for others the
# receiving itself waits.
wait_for_result <- function(cluster) {
  connections <- lapply(cluster, function(node) node$con)
  if (!all(vapply(connections, inherits, NA, "sockconn"))) return(invisible())
  repeat if (any(socketSelect(connections, timeout = 1))) return(invisible())
}

# Jobs on mirai daemons, all queued at once: mirai's dispatcher hands them
# to the daemons as they become free. An interrupt marks the stop and waits
# for the jobs under way to end, which they do at their next look at the
# mark, so that none goes on once the call has returned. (mirai's own
# cancelling would resolve the jobs at once, whether or not their daemons
# have stopped.)
run_on_daemons <- function(engine, jobs, work, deliver) {
  folder <- getwd()
  run_job <- remote_job()
  pending <- list()
  on.exit({
    mark_stop(engine$control)
    under_way <- Filter(Negate(is.null), pending)
    if (length(under_way) > 0L) mirai::call_mirai(under_way)
  }, add = TRUE)
  for (job in seq_along(jobs)) {
    packed <- pack_job(work, jobs[[job]], folder, engine$control)
    pending[[job]] <- mirai::mirai(run_job(job, version), run_job = run_job, job = packed$job,
                                   version = packed$version)
  }
  while (any(!vapply(pending, is.null, NA))) {
    mirai::race_mirai(Filter(Negate(is.null), pending))
    for (job in seq_along(pending)) {
      task <- pending[[job]]
      if (is.null(task) || mirai::unresolved(task)) next
      value <- task$data
      if (mirai::is_error_value(value)) value <- daemon_failure(value)
      pending[job] <- list(NULL)
      deliver(job, value)
    }
  }
}

# What a cluster's job gave when its process failed outside the work, as
# worker_outcome() takes it.
cluster_failure <- function(message) {
  message <- paste("in a process of the cluster:", gsub("\n", " ", message[1L], fixed = TRUE))
  structure(message, class = "try-error", condition = simpleError(message))
}

# What a daemon's job gave when it failed outside the work.
daemon_failure <- function(value) {
  message <- if (mirai::is_mirai_error(value)) {
    conditionMessage(value)
  } else {
    sprintf("the daemon could not run the job (mirai error %s)", as.integer(value))
  }
  structure(message, class = "try-error",
            condition = simpleError(paste("in a mirai daemon:", message)))
}

mirai_daemon_count <- function() {
  connections <- tryCatch(mirai::info()[["connections"]], error = function(e) NA)
  if (is.null(connections) || is.na(connections)) 1L else as.integer(connections)
}
