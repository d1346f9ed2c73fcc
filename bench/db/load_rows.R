# Loads the benchmark rows into the PostgreSQL server of QUORVEL_PG_*: table
# visits(patient integer, class text), `rows` rows in `groups` patients of
# uneven size, three classes with shares that differ by patient.
# Usage: Rscript bench/db/load_rows.R rows groups   (run by bench/db/run.sh)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
n <- args[[1]]
n_groups <- args[[2]]
source("bench/db/connect.R")
con <- connect_bench()

set.seed(1)
patient <- c(seq_len(n_groups), sample.int(n_groups, n - n_groups, replace = TRUE,
                                           prob = rexp(n_groups)))
# each patient leans towards one class
lean <- sample.int(3L, n_groups, replace = TRUE, prob = c(0.6, 0.3, 0.1))
class <- ifelse(runif(n) < 0.7, lean[patient], sample.int(3L, n, replace = TRUE))
visits <- data.frame(patient = patient, class = c("common", "rare", "medium")[class])

invisible(DBI::dbExecute(con, "CREATE UNLOGGED TABLE visits (patient integer, class text)"))
seconds <- system.time(DBI::dbWriteTable(con, "visits", visits, append = TRUE,
                                         copy = TRUE))[["elapsed"]]
invisible(DBI::dbExecute(con, "ANALYZE visits"))
cat(sprintf("loaded %s rows in %s patients with COPY in %.1f s\n",
            format(n, big.mark = ",", scientific = FALSE),
            format(n_groups, big.mark = ",", scientific = FALSE), seconds))
DBI::dbDisconnect(con)
