<Materials>
  <!-- The golf objects' material library, loaded by the game state for the time of a game. The objects the
       game places on a course take their materials from the golf play's library (content/materials/golf.smt)
       and from the course's own, so it holds no material yet. -->
</Materials>
