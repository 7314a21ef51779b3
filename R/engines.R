# The engines that run the work of a batch: this process, forked processes
# (a number of workers), a cluster of R processes from parallel::makeCluster()
# on this or other hosts, or the daemons set with mirai::daemons().

# Whether `workers` (as check_workers() returns it) runs the work in this
# process, where it can move the progress bar.
serial_workers <- function(workers) is.numeric(workers) && workers <= 1L
